/*
 * Turns a text setting into a checked thread count, and a setting of zero into a count drawn from
 * the affinity mask, lowered by any CPU quota and the fixed cap.
 */
#include "scan/thread_count.h"

#include <sched.h>

#include <cstdint>

#include "scan/cgroup_quota.h"

namespace rngscan {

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
        // Checked at each digit, so value never exceeds 10249 and cannot overflow, however long
        // the text.
        if (value > MAX_SCAN_THREADS) {
            return std::nullopt;
        }
    }
    if (value == 0) {
        return std::nullopt;
    }
    return static_cast<unsigned>(value);
}

unsigned resolve_thread_count(unsigned setting) {
    return setting != EVERY_PROCESSOR ? setting : available_processors();
}

unsigned available_processors() {
    unsigned processors = 1;
    cpu_set_t mask;
    CPU_ZERO(&mask);
    // If this call fails the count stays 1, and the quota below can only lower it.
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
