/*
 * Checks how many processors a process may use under its cgroup CPU quota. The first test feeds
 * quota and period texts straight to the arithmetic; the second runs the whole lookup, from the
 * process's cgroup table through the mount table to the quota files. That lookup gets its files
 * through a callable, here backed by a map from path to content, so each case describes a complete
 * host in a few strings. In both tests an empty optional means that no quota applies.
 */
#include "scan/cgroup_quota.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

namespace rngscan {
namespace {

// A started processor counts as a whole one: 150000 over 100000 is 1.5 and gives 2, and 50000 over
// 100000 gives 1. The final newline is optional, but other text after the number voids the quota,
// as does a quota or period that is not positive. The largest quota over a period of 1 is capped
// at 1024.
TEST(CgroupQuota, CfsQuotaOverPeriodRoundsUpToWholeProcessors) {
    const struct {
        const char* quota;
        const char* period;
        std::optional<unsigned> processors;
    } cases[] = {
        {"100000\n", "100000\n", 1u},
        {"150000\n", "100000\n", 2u},
        {"50000", "100000", 1u},
        {"800000\n", "100000\n", 8u},
        {"-1\n", "100000\n", std::nullopt},  // no quota
        {"0\n", "100000\n", std::nullopt},
        {"100000\n", "0\n", std::nullopt},
        {"100000\n", "-5\n", std::nullopt},
        {"", "100000\n", std::nullopt},
        {"max\n", "100000\n", std::nullopt},
        {"100000 x\n", "100000\n", std::nullopt},
        {"9223372036854775807\n", "1\n", 1024u},  // no overflow, at most MAX_SCAN_THREADS
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cfs_quota_processors(c.quota, c.period), c.processors)
            << '"' << c.quota << "\" over \"" << c.period << '"';
    }
}

// Mount tables as hosts and containers show them.
const std::string V1_JOINED =
    "25 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
    "30 25 0:26 / /sys/fs/cgroup/cpu,cpuacct rw,nosuid,nodev,noexec,relatime shared:11 - cgroup "
    "cgroup rw,cpu,cpuacct\n"
    "31 25 0:27 / /sys/fs/cgroup/memory rw,relatime shared:12 - cgroup cgroup rw,memory\n";
// Here cpu and cpuacct have a mount each, next to a cgroup2 mount. These lines have no shared:N
// field before the lone dash, unlike those above, so the fields after the dash have no fixed
// position.
const std::string V1_APART =
    "36 27 0:32 / /sys/fs/cgroup rw,relatime - tmpfs tmpfs rw,mode=755\n"
    "37 36 0:33 / /sys/fs/cgroup/cpu rw,relatime - cgroup cgroup rw,cpu\n"
    "38 36 0:34 / /sys/fs/cgroup/cpuacct rw,relatime - cgroup cgroup rw,cpuacct\n"
    "46 36 0:42 / /sys/fs/cgroup/unified rw,relatime - cgroup2 cgroup2 rw\n";
// The fourth field, the root of the mount, is /docker/abc: the mount point itself stands for that
// cgroup. A process in /docker/abc therefore has its quota files directly in the mount point, not
// in docker/abc under it.
const std::string V1_CONTAINER =
    "1234 1200 0:26 /docker/abc /sys/fs/cgroup/cpu,cpuacct ro,nosuid - cgroup cgroup "
    "rw,cpu,cpuacct\n";
// The mount table writes a space as \040, in octal, and the files are found only under the decoded
// path.
const std::string V1_ESCAPED =
    "37 36 0:33 / /srv/cpu\\040quota rw,relatime - cgroup cgroup rw,cpu\n";
// A cgroup2 mount names no controllers in its options, so it is known by its file system type.
const std::string V2 =
    "29 23 0:26 / /sys/fs/cgroup rw,nosuid,nodev,noexec,relatime shared:4 - cgroup2 cgroup2 "
    "rw,nsdelegate\n";

const std::string JOINED = "/sys/fs/cgroup/cpu,cpuacct";

using Files = std::map<std::string, std::string>;

// The v1 quota files of the cgroup directory `directory`.
Files cfs(const std::string& directory, const std::string& quota,
          const std::string& period = "100000\n") {
    return {{directory + "/cpu.cfs_quota_us", quota}, {directory + "/cpu.cfs_period_us", period}};
}

// Takes `files` by value and returns the extended copy. For a path in both tables insert keeps the
// entry of `files`.
Files with(Files files, const Files& more) {
    files.insert(more.begin(), more.end());
    return files;
}

// The cgroups of the process, read through a table of files; a file not in
// it cannot be read.
std::optional<unsigned> quota_from(const Files& files) {
    // An absent path gives an empty optional, which differs from a file that exists and is empty.
    return cgroup_quota_processors([&](const std::string& path) -> std::optional<std::string> {
        const auto found = files.find(path);
        return found != files.end() ? std::optional<std::string>(found->second) : std::nullopt;
    });
}

// A quota binds the cgroups below it, so each level from the process's cgroup up to the mount
// point counts, and the smallest result wins: 400000 on the job and 200000 on user.slice, both
// over 100000, give 2. The same holds between v1 and v2 when both are mounted.
TEST(CgroupQuota, TightestQuotaOfEveryHierarchyAndLevel) {
    const std::string job = JOINED + "/user.slice/job";
    // Several cases expecting no quota still supply a readable quota file, so a lookup that went
    // to it would show up as a 1: the one beside cpuacct, the one on the memory mount, and the one
    // behind malformed cgroup lines.
    const struct {
        const char* what;
        Files files;
        std::optional<unsigned> processors;
    } cases[] = {
        {"v1, cpu and cpuacct on one mount",
         with({{"/proc/self/cgroup", "5:memory:/user.slice\n4:cpu,cpuacct:/user.slice/job\n"},
               {"/proc/self/mountinfo", V1_JOINED}},
              cfs(job, "150000\n")),
         2u},
        {"v1, no quota (-1) anywhere",
         with({{"/proc/self/cgroup", "4:cpu,cpuacct:/user.slice/job\n"},
               {"/proc/self/mountinfo", V1_JOINED}},
              with(cfs(job, "-1\n"), cfs(JOINED, "-1\n"))),
         std::nullopt},
        {"v1, the quota of a cgroup above",
         with({{"/proc/self/cgroup", "4:cpu,cpuacct:/user.slice/job\n"},
               {"/proc/self/mountinfo", V1_JOINED}},
              with(cfs(job, "-1\n"), cfs(JOINED + "/user.slice", "300000\n"))),
         3u},
        {"v1, the tightest of the levels",
         with({{"/proc/self/cgroup", "4:cpu,cpuacct:/user.slice/job\n"},
               {"/proc/self/mountinfo", V1_JOINED}},
              with(cfs(job, "400000\n"),
                   with(cfs(JOINED + "/user.slice", "200000\n"), cfs(JOINED, "-1\n")))),
         2u},
        {"v1, a period of its own",
         with({{"/proc/self/cgroup", "4:cpu,cpuacct:/user.slice/job\n"},
               {"/proc/self/mountinfo", V1_JOINED}},
              cfs(job, "100000\n", "50000\n")),
         2u},
        {"v1, no quota files",
         {{"/proc/self/cgroup", "4:cpu,cpuacct:/user.slice/job\n"},
          {"/proc/self/mountinfo", V1_JOINED}},
         std::nullopt},
        {"v1, a quota without its period",
         {{"/proc/self/cgroup", "4:cpu,cpuacct:/user.slice/job\n"},
          {"/proc/self/mountinfo", V1_JOINED},
          {job + "/cpu.cfs_quota_us", "100000\n"}},
         std::nullopt},
        {"v1, cpu mounted apart from cpuacct",
         with({{"/proc/self/cgroup", "3:cpuset:/\n2:cpuacct:/\n1:cpu:/\n0::/\n"},
               {"/proc/self/mountinfo", V1_APART}},
              cfs("/sys/fs/cgroup/cpu", "250000\n")),
         3u},
        {"v1, cpuacct is not cpu",
         with({{"/proc/self/cgroup", "2:cpuacct:/\n"}, {"/proc/self/mountinfo", V1_APART}},
              cfs("/sys/fs/cgroup/cpuacct", "100000\n")),
         std::nullopt},
        {"v1, no mount of the cpu controller",
         with({{"/proc/self/cgroup", "4:cpu,cpuacct:/\n"},
               {"/proc/self/mountinfo", "31 25 0:27 / /m rw - cgroup cgroup rw,memory\n"}},
              cfs("/m", "100000\n")),
         std::nullopt},
        {"v1, a container whose mount shows its own cgroup at the top",
         with({{"/proc/self/cgroup", "4:cpu,cpuacct:/docker/abc\n"},
               {"/proc/self/mountinfo", V1_CONTAINER}},
              with(cfs(JOINED, "50000\n"), cfs(JOINED + "/docker/abc", "800000\n"))),
         1u},
        {"v1, a mount point with a space",
         with({{"/proc/self/cgroup", "1:cpu:/a\n"}, {"/proc/self/mountinfo", V1_ESCAPED}},
              cfs("/srv/cpu quota/a", "200000\n")),
         2u},
        {"v2, the quota of a cgroup above",
         {{"/proc/self/cgroup", "0::/a/b\n"},
          {"/proc/self/mountinfo", V2},
          {"/sys/fs/cgroup/a/b/cpu.max", "max 100000\n"},
          {"/sys/fs/cgroup/a/cpu.max", "200000 100000\n"}},
         2u},
        {"v2, no mount table: the usual mount point",
         {{"/proc/self/cgroup", "0::/\n"}, {"/sys/fs/cgroup/cpu.max", "300000 100000\n"}},
         3u},
        {"v2 tighter than v1",
         with({{"/proc/self/cgroup", "1:cpu:/\n0::/app\n"},
               {"/proc/self/mountinfo", V1_APART},
               {"/sys/fs/cgroup/unified/app/cpu.max", "100000 100000\n"}},
              cfs("/sys/fs/cgroup/cpu", "400000\n")),
         1u},
        {"v1 tighter than v2",
         with({{"/proc/self/cgroup", "1:cpu:/\n0::/app\n"},
               {"/proc/self/mountinfo", V1_APART},
               {"/sys/fs/cgroup/unified/app/cpu.max", "800000 100000\n"}},
              cfs("/sys/fs/cgroup/cpu", "300000\n")),
         3u},
        {"no cgroup table", cfs("/sys/fs/cgroup/cpu", "100000\n"), std::nullopt},
        {"a line that is no cgroup",
         with({{"/proc/self/cgroup", "garbage\n1:cpu\n1:cpu:relative\n"},
               {"/proc/self/mountinfo", V1_APART}},
              cfs("/sys/fs/cgroup/cpu", "100000\n")),
         std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(quota_from(c.files), c.processors) << c.what;
    }
}

}  // namespace
}  // namespace rngscan
