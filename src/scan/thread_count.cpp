#include "scan/thread_count.h"

#include <sched.h>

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
constexpr std::size_t TEXT_SIZE = 4096;

std::optional<unsigned> cgroup_quota_processors() {
    char membership[TEXT_SIZE];
    read_small_file("/proc/self/cgroup", membership, sizeof membership);
    std::string path;
    for (const char* line = membership; *line != '\0';) {
        const char* end = std::strchr(line, '\n');
        const std::size_t length = end ? static_cast<std::size_t>(end - line) : std::strlen(line);
        if (length >= 3 && std::strncmp(line, "0::", 3) == 0) {
            path.assign(line + 3, length - 3);
        }
        line += length + (end ? 1 : 0);
    }
    if (path.empty() || path.front() != '/') {
        return std::nullopt;
    }
    std::optional<unsigned> tightest;
    for (;;) {
        const std::string limit_path = "/sys/fs/cgroup" + (path == "/" ? "" : path) + "/cpu.max";
        char limit[TEXT_SIZE];
        if (read_small_file(limit_path.c_str(), limit, sizeof limit)) {
            if (const auto quota = cpu_quota_processors(limit);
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
