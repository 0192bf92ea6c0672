// The CPU quotas that cgroups (v2 and v1) set on the process, as a number of
// processors.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace rngscan {

// The whole number of processors a cgroup v2 cpu.max text ("max 100000" or
// "QUOTA PERIOD") allows, rounded up; nothing when it sets no limit or cannot
// be read.
std::optional<unsigned> cpu_quota_processors(const char* cpu_max_text);

// The same for cgroup v1, from the texts of cpu.cfs_quota_us (-1: no limit)
// and cpu.cfs_period_us.
std::optional<unsigned> cfs_quota_processors(const char* quota_text, const char* period_text);

// The text of a file of the system's, or nothing when it cannot be read.
using SystemFileReader = std::function<std::optional<std::string>(const std::string& path)>;

// The processors the CPU quotas of the process's cgroups allow: the tightest
// of cgroup v2's cpu.max and cgroup v1's cpu.cfs_quota_us over
// cpu.cfs_period_us, in its own cgroup and in every one above it. The
// cgroups are named in /proc/self/cgroup and their file systems found in
// /proc/self/mountinfo, all read through `read`. Nothing when no quota is set.
std::optional<unsigned> cgroup_quota_processors(const SystemFileReader& read);

// The same from the files themselves.
std::optional<unsigned> cgroup_quota_processors();

}  // namespace rngscan
