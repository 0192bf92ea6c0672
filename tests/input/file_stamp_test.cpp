#include "input/file_stamp.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "support/run_program.h"
#include "support/test_data.h"

namespace rngscan {
namespace {

using testing_support::TempDir;

void write_at(const std::string& path, int flags, const std::string& bytes) {
    const int fd = open(path.c_str(), O_WRONLY | flags);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(fd);
}

FileStamp stamp_of(int fd) {
    struct stat status {};
    EXPECT_EQ(fstat(fd, &status), 0);
    return file_stamp(status);
}

// Every way of changing the bytes moves the size or a time, reading moves
// neither; what moved is told, the size first. The file's modification time is first set far back,
// so that a change shows at any timestamp resolution; real files have theirs from the last write
// before the scan.
TEST(FileStamp, EveryChangeOfTheBytesShowsAndReadingDoesNot) {
    constexpr std::size_t SIZE = 10000;
    const std::string original = [] {
        const auto bytes = testing_support::random_bytes(SIZE, 4);
        return std::string(bytes.begin(), bytes.end());
    }();
    const std::string other(SIZE, 'x');
    struct Case {
        const char* name;
        void (*change)(const std::string& path, int fd, const std::string& other);
        const char* seen;  // what file_change says; empty for no change
    };
    const Case cases[] = {
        {"nothing", [](const std::string&, int, const std::string&) {}, ""},
        {"read to its end",
         [](const std::string&, int fd, const std::string&) {
             char block[4096];
             while (read(fd, block, sizeof block) > 0) {
             }
         },
         ""},
        {"cut by one byte",
         [](const std::string& path, int, const std::string&) {
             ASSERT_EQ(truncate(path.c_str(), SIZE - 1), 0);
         },
         "size 10000 -> 9999"},
        {"rewritten in place",
         [](const std::string& path, int, const std::string& bytes) { write_at(path, 0, bytes); },
         "modification time"},
        {"truncated and written again",
         [](const std::string& path, int, const std::string& bytes) {
             write_at(path, O_TRUNC, bytes);
         },
         "modification time"},
        {"appended to",
         [](const std::string& path, int, const std::string&) { write_at(path, O_APPEND, "!"); },
         "size 10000 -> 10001"},
        {"mode changed",
         [](const std::string&, int fd, const std::string&) {
             // Past the coarse clock's tick that the stamp's times may share.
             std::this_thread::sleep_for(std::chrono::milliseconds(20));
             ASSERT_EQ(fchmod(fd, 0600), 0);
         },
         "inode change time"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("stamped");
        testing_support::write_file(path, original);
        const timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
        const int fd = open(path.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        const FileStamp opened = stamp_of(fd);
        c.change(path, fd, other);
        EXPECT_EQ(file_changed(fd, opened), *c.seen != '\0');
        EXPECT_EQ(file_change(fd, opened), c.seen);
        close(fd);
    }
}

// A pseudo-file's size says nothing of its length, and reading it to its end
// leaves its stamp as it was.
TEST(FileStamp, PseudoFileReadToItsEndIsUnchanged) {
    for (const char* path :
         {"/proc/self/status", "/proc/version", "/sys/devices/system/cpu/online"}) {
        SCOPED_TRACE(path);
        const int fd = open(path, O_RDONLY);
        if (fd < 0) {
            continue;  // not there in this system
        }
        const FileStamp opened = stamp_of(fd);
        char block[4096];
        std::size_t total = 0;
        for (ssize_t n; (n = read(fd, block, sizeof block)) > 0;) {
            total += static_cast<std::size_t>(n);
        }
        EXPECT_GT(total, 0u);
        EXPECT_FALSE(file_changed(fd, opened));
        close(fd);
    }
}

}  // namespace
}  // namespace rngscan
