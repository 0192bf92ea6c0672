/*
 * Works out a thread count from a setting, the process's affinity mask and its cgroups' CPU
 * quotas. A setting other than EVERY_PROCESSOR passes through resolve_thread_count unchanged, with
 * no check against MAX_SCAN_THREADS. EVERY_PROCESSOR leads to available_processors, which takes
 * the smaller of mask and quota and keeps it within 1 to MAX_SCAN_THREADS. Text that sets no
 * usable number gives an empty optional, which the quota walk skips.
 */
#include "scan/thread_count.h"

#include <sched.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "input/small_file.h"

namespace rngscan {

namespace {

// The cgroup a process runs in is named in /proc/self/cgroup by a line
// "0::/path" (cgroup v2); its limits sit in that directory of the cgroup
// file system. Every cgroup above it may set a quota of its own, and the
// tightest one holds.
std::optional<unsigned> cgroup_quota_processors() {
    const std::optional<std::string> membership = read_small_file("/proc/self/cgroup");
    if (!membership) {
        return std::nullopt;
    }
    std::string path;
    for (std::size_t line = 0; line < membership->size();) {
        // The last line may lack a newline: find then gives npos, which min cuts to the size, and
        // the step past it ends the loop.
        const std::size_t end = std::min(membership->find('\n', line), membership->size());
        if (membership->compare(line, 3, "0::") == 0) {
            path = membership->substr(line + 3, end - line - 3);
        }
        line = end + 1;
    }
    if (path.empty() || path.front() != '/') {
        return std::nullopt;
    }
    std::optional<unsigned> tightest;
    // For "/a/b" this tries /a/b, /a and then /, skipping a level that yields no quota. The
    // leading slash checked above means rfind finds one each time, so the path shrinks to "/" and
    // the loop ends.
    for (;;) {
        const std::string limit_path = "/sys/fs/cgroup" + (path == "/" ? "" : path) + "/cpu.max";
        if (const auto limit = read_small_file(limit_path.c_str())) {
            if (const auto quota = cpu_quota_processors(limit->c_str());
                quota && (!tightest || *quota < *tightest)) {
                tightest = quota;
            }
        }
        if (path == "/") {
            return tightest;
        }
        const auto slash = path.rfind('/');
        path = slash == 0 ? "/" : path.substr(0, slash);
    }
}

}  // namespace

std::optional<unsigned> parse_thread_count(const char* text) {
    if (text == nullptr || *text == '\0') {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') {
            return std::nullopt;
        }
        // With the limit checked after each digit, value is at most 1024 * 10 + 9 here, so a long
        // run of digits cannot overflow it.
        value = value * 10 + static_cast<unsigned>(*p - '0');
        if (value > MAX_SCAN_THREADS) {
            return std::nullopt;
        }
    }
    if (value == 0) {
        return std::nullopt;
    }
    return static_cast<unsigned>(value);
}

std::optional<unsigned> cpu_quota_processors(const char* cpu_max_text) {
    char quota[32] = {};
    unsigned long long period = 0;
    if (std::sscanf(cpu_max_text, "%31s %llu", quota, &period) != 2 || period == 0 ||
        std::strcmp(quota, "max") == 0) {
        return std::nullopt;
    }
    char* end = nullptr;
    const unsigned long long microseconds = std::strtoull(quota, &end, 10);
    if (end == quota || *end != '\0' || microseconds == 0) {
        return std::nullopt;
    }
    // A quota of 150000 with period 100000 gives 249999 / 100000 = 2.
    const unsigned long long processors = (microseconds + period - 1) / period;
    return static_cast<unsigned>(processors < MAX_SCAN_THREADS ? processors : MAX_SCAN_THREADS);
}

unsigned resolve_thread_count(unsigned setting) {
    return setting != EVERY_PROCESSOR ? setting : available_processors();
}

unsigned available_processors() {
    unsigned processors = 1;
    cpu_set_t mask;
    CPU_ZERO(&mask);
    // If the mask cannot be read, the count stays 1.
    if (sched_getaffinity(0, sizeof mask, &mask) == 0) {
        processors = static_cast<unsigned>(CPU_COUNT(&mask));
    }
    if (const auto quota = cgroup_quota_processors(); quota && *quota < processors) {
        processors = *quota;
    }
    if (processors > MAX_SCAN_THREADS) {
        processors = MAX_SCAN_THREADS;
    }
    return processors == 0 ? 1 : processors;
}

}  // namespace rngscan
