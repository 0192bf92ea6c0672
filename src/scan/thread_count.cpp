#include "scan/thread_count.h"

#include <sched.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace rngscan {

namespace {

// The cgroup a process runs in is named in /proc/self/cgroup by a line
// "0::/path" (cgroup v2); its limits sit in that directory of the cgroup
// file system. Every cgroup above it may set a quota of its own, and the
// tightest one holds.
std::optional<unsigned> cgroup_quota_processors() {
    std::ifstream membership("/proc/self/cgroup");
    std::string line;
    std::string path;
    while (std::getline(membership, line)) {
        if (line.rfind("0::", 0) == 0) {
            path = line.substr(3);
        }
    }
    if (path.empty() || path.front() != '/') {
        return std::nullopt;
    }
    std::optional<unsigned> tightest;
    for (;;) {
        std::ifstream limit("/sys/fs/cgroup" + path + "/cpu.max");
        std::ostringstream text;
        text << limit.rdbuf();
        if (const auto quota = cpu_quota_processors(text.str().c_str());
            quota && (!tightest || *quota < *tightest)) {
            tightest = quota;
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
