// How many threads one scan may use.
#pragma once

#include <optional>

namespace rngscan {

// The environment variable that sets the number of scan threads.
constexpr const char* THREADS_VARIABLE = "RNGSCAN_THREADS";

// The value of RNGSCAN_THREADS read as a positive whole number (decimal
// digits only, at most MAX_SCAN_THREADS); nothing for any other text.
std::optional<unsigned> parse_thread_count(const char* text);

// Never more threads than this, whatever is asked: far past where the scan
// stops gaining, and it keeps the per-thread records of one scan small.
constexpr unsigned MAX_SCAN_THREADS = 1024;

// A thread setting that asks for every processor the process may use.
constexpr unsigned EVERY_PROCESSOR = 0;

// The number of threads a setting stands for: itself, or for
// EVERY_PROCESSOR what available_processors says.
unsigned resolve_thread_count(unsigned setting);

// The processors this process may run on: those of its affinity mask (so
// taskset and container CPU sets count), fewer where the CPU quotas of its
// cgroups (cgroup_quota_processors) allow fewer, and at least 1.
unsigned available_processors();

}  // namespace rngscan
