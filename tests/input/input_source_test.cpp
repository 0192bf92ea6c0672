#include "input/input_source.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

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
        if (c.mapped) {
            EXPECT_EQ(opened.err, "");
            ASSERT_NE(opened.source.cursor, nullptr);
            ASSERT_EQ(opened.source.remaining, c.size);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(opened.source.cursor), c.size),
                      content);
            munmap(const_cast<std::uint8_t*>(opened.source.cursor), c.size);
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

}  // namespace
}  // namespace rngscan
