#include "input/input_source.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/accumulators.h"
#include "input/file_stamp.h"
#include "scan/pipeline.h"
#include "scan/reference.h"
#include "scan/scan_plan.h"
#include "support/run_program.h"
#include "support/test_data.h"

namespace rngscan {
namespace {

using testing_support::TempDir;

constexpr char NOTICE[] = "File was not mapped.\n";
constexpr char NOT_OPENED[] = "File was not mapped.\nCould not open input.\n";

// Collects what is written to standard error (unbuffered, so it goes straight
// to descriptor 2) while the object lives.
class StderrCapture {
  public:
    explicit StderrCapture(std::string path) : path_(std::move(path)) {
        const int file = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        saved_ = dup(2);
        if (file < 0 || saved_ < 0 || dup2(file, 2) < 0) {
            std::abort();
        }
        close(file);
    }
    std::string finish() {
        dup2(saved_, 2);
        close(saved_);
        return testing_support::read_file(path_);
    }

  private:
    std::string path_;
    int saved_ = -1;
};

// What the descriptor holds from its start.
std::string read_all(int fd) {
    std::string bytes;
    char block[4096];
    ssize_t n = 0;
    for (off_t at = 0; (n = pread(fd, block, sizeof block, at)) > 0; at += n) {
        bytes.append(block, static_cast<std::size_t>(n));
    }
    return bytes;
}

bool descriptor_open(int fd) {
    return fcntl(fd, F_GETFD) != -1;
}

struct Opened {
    bool ok = false;
    std::string err;
    InputSource source;
};

Opened open_and_capture(const TempDir& dir, const std::string& path) {
    StderrCapture capture(dir.file("stderr"));
    Opened result;
    const std::optional<InputSource> source = open_input(path.c_str());
    result.err = capture.finish();
    result.ok = source.has_value();
    if (source) {
        result.source = *source;
    }
    return result;
}

// Files of 256 bytes or more could be mapped whole, and have no notice;
// smaller ones, and files whose size says nothing (a directory, a
// pseudo-file), have the notice. Either way the descriptor is the file's.
TEST(OpenInput, NoticeForFilesThatCannotBeMapped) {
    TempDir dir;
    struct Case {
        const char* name;
        std::size_t size;
        bool mapped;
    };
    const Case cases[] = {
        {"empty", 0, false},      {"one byte", 1, false},   {"255 bytes", 255, false},
        {"256 bytes", 256, true}, {"257 bytes", 257, true}, {"64 KiB + 3", 65539, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> bytes = testing_support::random_bytes(c.size, c.size);
        const std::string content(bytes.begin(), bytes.end());
        const std::string path = dir.file(c.name);
        testing_support::write_file(path, content);

        const Opened opened = open_and_capture(dir, path);
        ASSERT_TRUE(opened.ok);
        EXPECT_TRUE(opened.source.stamp.has_value()) << "a regular file is stamped";
        EXPECT_EQ(opened.err, c.mapped ? "" : NOTICE);
        EXPECT_EQ(read_all(opened.source.fd), content);
        close(opened.source.fd);
    }
}

// Opened, but with no size worth mapping: the notice, and the same descriptor.
TEST(OpenInput, PseudoFileAndDirectoryHaveTheNotice) {
    TempDir dir;
    const Opened pseudo = open_and_capture(dir, "/proc/self/status");
    ASSERT_TRUE(pseudo.ok);
    EXPECT_EQ(pseudo.err, NOTICE);
    EXPECT_NE(read_all(pseudo.source.fd).find("Name:"), std::string::npos);
    close(pseudo.source.fd);

    const Opened directory = open_and_capture(dir, dir.path());
    ASSERT_TRUE(directory.ok);
    EXPECT_FALSE(directory.source.stamp.has_value()) << "only a regular file is stamped";
    EXPECT_EQ(directory.err, NOTICE);
    char byte = 0;
    EXPECT_LT(read(directory.source.fd, &byte, 1), 0) << "a directory reads as an error";
    close(directory.source.fd);
}

TEST(OpenInput, UnopenableInputFails) {
    TempDir dir;
    for (const std::string& path : {dir.file("missing"), std::string()}) {
        SCOPED_TRACE("path '" + path + "'");
        const Opened opened = open_and_capture(dir, path);
        EXPECT_FALSE(opened.ok);
        EXPECT_EQ(opened.err, NOT_OPENED + ("rngscan: " + path + ": No such file or directory\n"));
    }
}

// Closing the input closes a named file's descriptor and leaves standard
// input alone.
TEST(OpenInput, ClosingClosesOnlyANamedFile) {
    TempDir dir;
    const std::string path = dir.file("named");
    testing_support::write_file(path, std::string(5000, 'n'));
    const Opened opened = open_and_capture(dir, path);
    ASSERT_TRUE(opened.ok);
    InputSource named = opened.source;
    const int fd = named.fd;
    close_input(named);
    EXPECT_FALSE(descriptor_open(fd)) << "the named file stays open";
    InputSource standard = standard_input();
    close_input(standard);
    EXPECT_TRUE(descriptor_open(STDIN_FILENO)) << "standard input was closed";
}

void write_at(const std::string& path, int flags, const std::string& bytes) {
    const int fd = open(path.c_str(), O_WRONLY | flags);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(fd);
}

// The stamp taken at opening, against changes another thread makes while the
// scan runs, slowed down by ranges of a page. The thread starts once the file
// is open and is joined before the check, so the change always falls between
// the two; wherever it meets the scan, the scan fails (a range it needed was
// cut away) or the stamp shows the change.
TEST(OpenInput, StampShowsAChangeDuringTheScan) {
    const auto page = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
    const std::uint64_t size = 256 * page - 1;  // cutting one byte keeps the last page
    const std::vector<std::uint8_t> bytes = testing_support::random_bytes(size, 12);
    const std::string original(bytes.begin(), bytes.end());
    const std::string other(size, 'x');
    struct Case {
        const char* name;
        void (*change)(const std::string& path, const std::string& other);
        bool changed;
    };
    const Case cases[] = {
        {"unchanged", [](const std::string&, const std::string&) {}, false},
        {"cut by one byte",
         [](const std::string& path, const std::string& other) {
             ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(other.size() - 1)), 0);
         },
         true},
        {"rewritten in place",
         [](const std::string& path, const std::string& other) { write_at(path, 0, other); }, true},
        {"truncated and written again",
         [](const std::string& path, const std::string& other) { write_at(path, O_TRUNC, other); },
         true},
        {"appended to",
         [](const std::string& path, const std::string&) { write_at(path, O_APPEND, "!"); }, true},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("changing");
        testing_support::write_file(path, original);
        const timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
        const Opened opened = open_and_capture(dir, path);
        ASSERT_TRUE(opened.ok);
        ASSERT_TRUE(opened.source.stamp.has_value());

        ScanPlan plan = plan_scan(opened.source.fd, ScanSettings{false, 1});
        ASSERT_EQ(plan.feeder, Feeder::positional);
        plan.range_size = page;
        std::thread changer(c.change, path, other);
        Accumulators acc{};
        ScanSink sink;
        ScanControl control;
        const bool scanned = run_scan(opened.source.fd, plan, sink, control, acc);
        changer.join();
        const bool complete = scanned && !file_changed(opened.source.fd, *opened.source.stamp);
        EXPECT_EQ(complete, !c.changed);
        if (!c.changed) {
            EXPECT_TRUE(same_accumulators(reference::scan_input(bytes.data(), size, false), acc));
        }
        close(opened.source.fd);
    }
}

// What a named pipe's writer has written is only in the pipe the program
// opened, so the scan reads that descriptor. A run that closed it and opened
// the path again would lose the bytes and wait for a new writer: after a
// while the unblocker opens the pipe for writing and closes it, which ends
// that wait with no bytes.
TEST(OpenInput, PipeIsReadFromItsDescriptor) {
    TempDir dir;
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::vector<std::uint8_t> bytes = testing_support::random_bytes(1000, 8);
    const char* fifo_path = fifo.c_str();
    const pid_t writer = fork();
    if (writer == 0) {
        const int fd = open(fifo_path, O_WRONLY);
        _exit(fd >= 0 && write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size())
                  ? 0
                  : 1);
    }
    ASSERT_GT(writer, 0);
    const pid_t unblocker = fork();
    if (unblocker == 0) {
        sleep(3);
        const int fd = open(fifo_path, O_WRONLY);
        _exit(fd >= 0 ? 0 : 1);
    }
    ASSERT_GT(unblocker, 0);
    const Opened opened = open_and_capture(dir, fifo_path);
    int status = -1;
    waitpid(writer, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the writer failed";

    ASSERT_TRUE(opened.ok);
    EXPECT_EQ(opened.err, NOTICE);
    EXPECT_FALSE(opened.source.stamp.has_value());
    InputSource source = opened.source;
    const ScanPlan plan = plan_scan(source.fd, ScanSettings{false, 1});
    EXPECT_EQ(plan.feeder, Feeder::sequential);
    Accumulators acc{};
    ScanSink sink;
    ScanControl control;
    EXPECT_TRUE(run_scan(source.fd, plan, sink, control, acc));
    EXPECT_TRUE(same_accumulators(reference::scan_input(bytes.data(), bytes.size(), false), acc));
    close_input(source);
    kill(unblocker, SIGKILL);
    waitpid(unblocker, nullptr, 0);
}

}  // namespace
}  // namespace rngscan
