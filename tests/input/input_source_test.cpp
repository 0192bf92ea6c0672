#include "input/input_source.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "input/file_stamp.h"
#include "scan/accumulators.h"
#include "scan/mapped_scan.h"
#include "scan/reference.h"
#include "scan/stream_scan.h"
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

std::string read_all(std::FILE* stream) {
    std::string bytes;
    char block[4096];
    std::size_t n = 0;
    while ((n = std::fread(block, 1, sizeof block, stream)) > 0) {
        bytes.append(block, n);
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
    input_source = InputSource{};
    StderrCapture capture(dir.file("stderr"));
    Opened result;
    result.ok = open_input(path.c_str());
    result.err = capture.finish();
    result.source = input_source;
    return result;
}

// Files of 256 bytes or more are mapped whole, without the notice; smaller
// ones, and files whose size says nothing (a directory, a pseudo-file), are
// read as a stream after the notice.
TEST(OpenInput, MapsLargeFilesAndStreamsTheRest) {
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
        if (c.mapped) {
            EXPECT_EQ(opened.err, "");
            ASSERT_NE(opened.source.cursor, nullptr);
            ASSERT_EQ(opened.source.remaining, c.size);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(opened.source.cursor), c.size),
                      content);
            munmap(const_cast<std::uint8_t*>(opened.source.cursor), c.size);
            close(opened.source.fd);
        } else {
            EXPECT_EQ(opened.err, NOTICE);
            EXPECT_EQ(opened.source.cursor, nullptr);
            ASSERT_NE(opened.source.stream, nullptr);
            EXPECT_EQ(read_all(opened.source.stream), content);
            std::fclose(opened.source.stream);
        }
    }
}

// Opened, but with no size worth mapping: streamed from the same descriptor.
TEST(OpenInput, PseudoFileAndDirectoryAreStreamed) {
    TempDir dir;
    const Opened pseudo = open_and_capture(dir, "/proc/self/status");
    ASSERT_TRUE(pseudo.ok);
    EXPECT_EQ(pseudo.err, NOTICE);
    EXPECT_EQ(pseudo.source.cursor, nullptr);
    ASSERT_NE(pseudo.source.stream, nullptr);
    EXPECT_NE(read_all(pseudo.source.stream).find("Name:"), std::string::npos);
    std::fclose(pseudo.source.stream);

    const Opened directory = open_and_capture(dir, dir.path());
    ASSERT_TRUE(directory.ok);
    EXPECT_FALSE(directory.source.stamp.has_value()) << "only a regular file is stamped";
    EXPECT_EQ(directory.err, NOTICE);
    EXPECT_EQ(directory.source.cursor, nullptr);
    ASSERT_NE(directory.source.stream, nullptr);
    EXPECT_EQ(read_all(directory.source.stream), "");
    EXPECT_TRUE(std::ferror(directory.source.stream));
    std::fclose(directory.source.stream);
}

TEST(OpenInput, UnopenableInputFails) {
    TempDir dir;
    for (const std::string& path : {dir.file("missing"), std::string()}) {
        SCOPED_TRACE("path '" + path + "'");
        const Opened opened = open_and_capture(dir, path);
        EXPECT_FALSE(opened.ok);
        EXPECT_EQ(opened.err, NOT_OPENED);
        EXPECT_EQ(opened.source.cursor, nullptr);
    }
}

// The driver sets standard input as the input before it opens a named file,
// which then takes its place: closing the input closes the named file's
// descriptor, on either path, and leaves standard input alone.
TEST(OpenInput, NamedFileTakesThePlaceOfStandardInput) {
    TempDir dir;
    for (const std::size_t size : {std::size_t{100}, std::size_t{5000}}) {
        SCOPED_TRACE(::testing::Message() << size << " bytes");
        const std::string path = dir.file("named");
        testing_support::write_file(path, std::string(size, 'n'));
        std::FILE* standard_input = std::tmpfile();
        ASSERT_NE(standard_input, nullptr);
        input_source = InputSource{};
        input_source.stream = standard_input;
        input_source.fd = fileno(standard_input);
        StderrCapture capture(dir.file("stderr"));
        const bool ok = open_input(path.c_str());
        capture.finish();
        ASSERT_TRUE(ok);
        const int named = input_source.fd;
        EXPECT_NE(named, fileno(standard_input));
        EXPECT_NE(input_source.stream, standard_input);
        close_input();
        EXPECT_FALSE(descriptor_open(named)) << "the named file stays open";
        EXPECT_TRUE(descriptor_open(fileno(standard_input))) << "standard input was closed";
        if (input_source.cursor != nullptr) {
            munmap(const_cast<std::uint8_t*>(input_source.cursor), size);
        }
        std::fclose(standard_input);
    }
}

void write_at(const std::string& path, int flags, const std::string& bytes) {
    const int fd = open(path.c_str(), O_WRONLY | flags);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(fd);
}

// The stamp taken at opening, against changes another thread makes while the
// walk runs, slowed down by windows of a page and chunks of 16 bytes. The
// thread starts once the file is open and is joined before the check, so the
// change always falls between the two; wherever it meets the walk, the scan
// fails (a page it needed was cut away) or the stamp shows the change.
TEST(OpenInput, StampShowsAChangeDuringTheWalk) {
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
        ASSERT_NE(opened.source.cursor, nullptr);
        ASSERT_TRUE(opened.source.stamp.has_value());

        std::thread changer(c.change, path, other);
        Accumulators acc{};
        InputSource region = opened.source;
        const bool scanned = scan_mapped_input(region, acc, false, 16, page);
        changer.join();
        const bool complete = scanned && !file_changed(opened.source.fd, *opened.source.stamp);
        EXPECT_EQ(complete, !c.changed);
        if (!c.changed) {
            EXPECT_TRUE(same_accumulators(reference::scan_input(bytes.data(), size, false), acc));
        }
        munmap(const_cast<std::uint8_t*>(opened.source.cursor), size);
        close(opened.source.fd);
    }
}

std::FILE* no_stream(int, const char*) {
    errno = ENOMEM;
    return nullptr;
}

// What a named pipe's writer has written is only in the pipe the program
// opened. When no stream can be made of that descriptor, the descriptor is
// read all the same. A run that closed it and opened the path again would
// lose the bytes and wait for a new writer: after a while the unblocker opens
// the pipe for writing and closes it, which ends that wait with no bytes.
TEST(OpenInput, PipeWithoutAStreamIsReadFromItsDescriptor) {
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
    const DescriptorStreamOpener saved = open_descriptor_stream;
    open_descriptor_stream = no_stream;
    input_source = InputSource{};
    StderrCapture capture(dir.file("stderr"));
    const bool ok = open_input(fifo_path);
    const std::string err = capture.finish();
    open_descriptor_stream = saved;
    int status = -1;
    waitpid(writer, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the writer failed";

    ASSERT_TRUE(ok);
    EXPECT_EQ(err, NOTICE);
    EXPECT_EQ(input_source.stream, nullptr);
    EXPECT_FALSE(input_source.stamp.has_value());
    Accumulators acc{};
    EXPECT_TRUE(scan_descriptor(input_source.fd, acc, false));
    EXPECT_TRUE(same_accumulators(reference::scan_input(bytes.data(), bytes.size(), false), acc));
    close_input();
    kill(unblocker, SIGKILL);
    waitpid(unblocker, nullptr, 0);
}

}  // namespace
}  // namespace rngscan
