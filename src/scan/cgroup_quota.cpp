#include "scan/cgroup_quota.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "input/small_file.h"
#include "scan/thread_count.h"

namespace rngscan {

namespace {

constexpr const char* CGROUP_TABLE = "/proc/self/cgroup";
constexpr const char* MOUNT_TABLE = "/proc/self/mountinfo";
// Where cgroup v2 is mounted when the mount table shows no such mount.
constexpr const char* CGROUP2_MOUNT = "/sys/fs/cgroup";
// The mount table lists every mount: on a busy host far more than a page.
constexpr std::size_t MOUNT_TABLE_MAX = std::size_t{1} << 20;
constexpr std::size_t LIMIT_FILE_MAX = 4096;

// `quota` microseconds of processor time in every `period`, rounded up to
// whole processors.
unsigned processors_for(unsigned long long quota, unsigned long long period) {
    const unsigned long long processors = quota / period + (quota % period != 0 ? 1 : 0);
    return static_cast<unsigned>(processors < MAX_SCAN_THREADS ? processors : MAX_SCAN_THREADS);
}

// A number alone in a file of its own, the newline after it allowed.
std::optional<long long> whole_number(const char* text) {
    char* end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    if (end == text) {
        return std::nullopt;
    }
    while (*end == '\n' || *end == ' ') {
        ++end;
    }
    if (*end != '\0') {
        return std::nullopt;
    }
    return value;
}

std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end - start));
        if (end == std::string_view::npos) {
            return parts;
        }
        start = end + 1;
    }
}

// Whether the comma-separated `list` names `item` ("cpu" in "rw,cpu,cpuacct",
// not in "cpuacct").
bool lists(std::string_view list, std::string_view item) {
    for (const std::string_view entry : split(list, ',')) {
        if (entry == item) {
            return true;
        }
    }
    return false;
}

// A path of the mount table, its octal escapes ("\040" for a space) undone.
std::string unescaped(std::string_view field) {
    std::string path;
    for (std::size_t i = 0; i < field.size(); ++i) {
        const auto octal = [&](std::size_t k) { return field[k] >= '0' && field[k] <= '7'; };
        if (field[i] == '\\' && i + 3 < field.size() && octal(i + 1) && octal(i + 2) &&
            octal(i + 3)) {
            path.push_back(static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                             (field[i + 3] - '0')));
            i += 3;
        } else {
            path.push_back(field[i]);
        }
    }
    return path;
}

// A mounted cgroup file system: the cgroup its top directory shows, and
// where that directory is.
struct CgroupMount {
    std::string root;
    std::string point;
};

// The first mount of `type` ("cgroup2", or "cgroup" with `controller` among
// its options). A mount table line: "ID PARENT DEV ROOT POINT OPTIONS
// [TAGS...] - TYPE SOURCE SUPER-OPTIONS".
std::optional<CgroupMount> find_mount(const std::optional<std::string>& table,
                                      std::string_view type, std::string_view controller) {
    if (!table) {
        return std::nullopt;
    }
    for (const std::string_view line : split(*table, '\n')) {
        const std::vector<std::string_view> fields = split(line, ' ');
        std::size_t dash = 6;
        while (dash < fields.size() && fields[dash] != "-") {
            ++dash;
        }
        if (dash + 3 >= fields.size() || fields[dash + 1] != type) {
            continue;
        }
        if (controller.empty() || lists(fields[dash + 3], controller)) {
            return CgroupMount{unescaped(fields[3]), unescaped(fields[4])};
        }
    }
    return std::nullopt;
}

// The path of `cgroup` below the top of `mount` ("" for the top itself). A
// cgroup outside what the mount shows (seen from another namespace) is
// taken as its top.
std::string below_mount(std::string_view cgroup, const CgroupMount& mount) {
    if (mount.root == "/") {
        return cgroup == "/" ? "" : std::string(cgroup);
    }
    if (cgroup.starts_with(mount.root) &&
        (cgroup.size() == mount.root.size() || cgroup[mount.root.size()] == '/')) {
        return std::string(cgroup.substr(mount.root.size()));
    }
    return "";
}

// The tightest of the limits that `limit_in` finds in the directory of
// `cgroup` and in every one above it, up to the mount's top: each cgroup
// above may set a quota of its own, and the tightest one holds.
template <typename Limit>
std::optional<unsigned> tightest_up_from(std::string_view cgroup, const CgroupMount& mount,
                                         Limit limit_in) {
    std::string below = below_mount(cgroup, mount);
    std::optional<unsigned> tightest;
    for (;;) {
        if (const std::optional<unsigned> limit = limit_in(mount.point + below);
            limit && (!tightest || *limit < *tightest)) {
            tightest = limit;
        }
        if (below.empty()) {
            return tightest;
        }
        below.resize(below.rfind('/'));
    }
}

}  // namespace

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
    return processors_for(microseconds, period);
}

std::optional<unsigned> cfs_quota_processors(const char* quota_text, const char* period_text) {
    const std::optional<long long> quota = whole_number(quota_text);
    const std::optional<long long> period = whole_number(period_text);
    if (!quota || !period || *quota <= 0 || *period <= 0) {
        return std::nullopt;  // -1: no quota
    }
    return processors_for(static_cast<unsigned long long>(*quota),
                          static_cast<unsigned long long>(*period));
}

// A line of /proc/self/cgroup is "ID:CONTROLLERS:PATH": "0::PATH" for
// cgroup v2, a list naming "cpu" for the v1 hierarchy of the CPU quota.
std::optional<unsigned> cgroup_quota_processors(const SystemFileReader& read) {
    const std::optional<std::string> membership = read(CGROUP_TABLE);
    if (!membership) {
        return std::nullopt;
    }
    const std::optional<std::string> mounts = read(MOUNT_TABLE);
    const auto v2_limit = [&](const std::string& directory) -> std::optional<unsigned> {
        const std::optional<std::string> text = read(directory + "/cpu.max");
        return text ? cpu_quota_processors(text->c_str()) : std::nullopt;
    };
    const auto v1_limit = [&](const std::string& directory) -> std::optional<unsigned> {
        const std::optional<std::string> quota = read(directory + "/cpu.cfs_quota_us");
        const std::optional<std::string> period = read(directory + "/cpu.cfs_period_us");
        return quota && period ? cfs_quota_processors(quota->c_str(), period->c_str())
                               : std::nullopt;
    };
    std::optional<unsigned> tightest;
    for (const std::string_view line : split(*membership, '\n')) {
        const std::size_t first = line.find(':');
        const std::size_t second =
            first == std::string_view::npos ? first : line.find(':', first + 1);
        if (second == std::string_view::npos || second + 1 >= line.size() ||
            line[second + 1] != '/') {
            continue;
        }
        const std::string_view id = line.substr(0, first);
        const std::string_view controllers = line.substr(first + 1, second - first - 1);
        const std::string_view cgroup = line.substr(second + 1);
        std::optional<unsigned> limit;
        if (id == "0" && controllers.empty()) {
            const CgroupMount mount =
                find_mount(mounts, "cgroup2", "").value_or(CgroupMount{"/", CGROUP2_MOUNT});
            limit = tightest_up_from(cgroup, mount, v2_limit);
        } else if (lists(controllers, "cpu")) {
            if (const std::optional<CgroupMount> mount = find_mount(mounts, "cgroup", "cpu")) {
                limit = tightest_up_from(cgroup, *mount, v1_limit);
            }
        }
        if (limit && (!tightest || *limit < *tightest)) {
            tightest = limit;
        }
    }
    return tightest;
}

std::optional<unsigned> cgroup_quota_processors() {
    return cgroup_quota_processors([](const std::string& path) {
        return read_small_file(path.c_str(),
                               path == MOUNT_TABLE ? MOUNT_TABLE_MAX : LIMIT_FILE_MAX);
    });
}

}  // namespace rngscan
