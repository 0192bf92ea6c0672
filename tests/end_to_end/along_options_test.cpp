// The values of -s and -g end to end: a refused value ends the run with its
// message, the usage text and status 2 before any input is read; an accepted
// size cuts the input into segments of that many bytes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "end_to_end/along_runs.h"
#include "end_to_end/program_runs.h"
#include "support/test_data.h"

namespace rngscan {
namespace {

using namespace testing_support;

constexpr char SEGMENT_SIZE_REFUSED[] =
    "Option -s needs a segment size of 64 to 1099511627776 bytes (1024G), "
    "a number with an optional K, M or G.\n";
constexpr char PICTURE_PATH_MISSING[] = "Option -g needs a file name.\n";

const std::string& usage_text() {
    static const std::string usage = run_program(command({"-h"})).err;
    return usage;
}

struct Refusal {
    std::vector<std::string> options;
    const char* message;
};

// Each run has standard input a pipe that nobody writes (and, with "@fifo",
// a named pipe that nobody opens as its operand): a program that read
// before refusing would wait for ever.
TEST(AlongOptions, RefusedValueEndsTheRunBeforeAnythingIsRead) {
    ASSERT_TRUE(usage_text().starts_with("rngscan (")) << usage_text();
    const std::vector<Refusal> refusals{
        {{"-s"}, SEGMENT_SIZE_REFUSED},
        {{"-s", "63"}, SEGMENT_SIZE_REFUSED},
        {{"-s", "0"}, SEGMENT_SIZE_REFUSED},
        {{"-s", "1025G"}, SEGMENT_SIZE_REFUSED},
        {{"-s", "1099511627777"}, SEGMENT_SIZE_REFUSED},
        {{"-s", "12X"}, SEGMENT_SIZE_REFUSED},
        {{"-s", "1KB"}, SEGMENT_SIZE_REFUSED},
        {{"-s", "K"}, SEGMENT_SIZE_REFUSED},
        {{"-s", ""}, SEGMENT_SIZE_REFUSED},
        {{"-s", "-1"}, SEGMENT_SIZE_REFUSED},
        {{"-s", "+64"}, SEGMENT_SIZE_REFUSED},
        {{"-s", " 64"}, SEGMENT_SIZE_REFUSED},
        {{"-s", "64 "}, SEGMENT_SIZE_REFUSED},
        {{"-s", "1.5K"}, SEGMENT_SIZE_REFUSED},
        {{"-s", "99999999999999999999"}, SEGMENT_SIZE_REFUSED},
        {{"-s", "18446744073709551680"}, SEGMENT_SIZE_REFUSED},  // 2^64 + 64
        {{"-S", "63"}, SEGMENT_SIZE_REFUSED},
        {{"-s64b"}, SEGMENT_SIZE_REFUSED},  // the rest of the word is the value
        {{"-bs"}, SEGMENT_SIZE_REFUSED},
        {{"-s", "63", "@fifo"}, SEGMENT_SIZE_REFUSED},
        {{"-g"}, PICTURE_PATH_MISSING},
        {{"-g", ""}, PICTURE_PATH_MISSING},
        {{"-G"}, PICTURE_PATH_MISSING},
        {{"-tg"}, PICTURE_PATH_MISSING},
        {{"-g", "", "@fifo"}, PICTURE_PATH_MISSING},
    };
    TempDir dir;
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const Refusal& r : refusals) {
        std::vector<std::string> options;
        std::string shown;
        for (const std::string& o : r.options) {
            options.push_back(o == "@fifo" ? fifo : o);
            shown += "\"" + o + "\" ";
        }
        SCOPED_TRACE(shown);
        int ends[2];
        ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
        RunSettings settings;
        settings.stdin_fd = ends[0];
        ProgramRun run(command(options), settings);
        const bool ended = wait_until([&] { return has_exited(run.pid()); });
        if (!ended) {
            kill(run.pid(), SIGKILL);
        }
        close(ends[1]);
        const ProgramResult result = run.finish();
        close(ends[0]);
        EXPECT_TRUE(ended) << "the program waited for its input";
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, r.message + usage_text());
    }
}

// Large enough to be mapped, so that no notice goes to standard error.
constexpr std::uint64_t INPUT_LENGTH = 300;

struct Accepted {
    std::vector<std::string> options;
    std::uint64_t size;
};

// Accepted sizes, in every spelling, on an input of 300 bytes: the
// segments' places and lengths, then the plain report unchanged.
TEST(AlongOptions, AcceptedSizeCutsTheInputIntoSegmentsOfThatSize) {
    const std::vector<Accepted> accepted{
        {{"-s64"}, 64},
        {{"-s", "64"}, 64},
        {{"-s", "0064"}, 64},
        {{"-s", "65"}, 65},
        {{"-s", "99"}, 99},
        {{"-s", "1k"}, 1024},
        {{"-s", "1K"}, 1024},
        {{"-S1M"}, std::uint64_t{1} << 20},
        {{"-s", "1m"}, std::uint64_t{1} << 20},
        {{"-s", "1g"}, std::uint64_t{1} << 30},
        {{"-s", "1024G"}, std::uint64_t{1} << 40},
        {{"-s", "1099511627776"}, std::uint64_t{1} << 40},
        {{"-s", "80", "-s", "64"}, 64},  // the last one counts
    };
    TempDir dir;
    const std::string path = dir.file("input");
    write_file(path, as_text(random_bytes(INPUT_LENGTH, 5)));
    const ProgramResult plain = run_on_file({}, path);
    ASSERT_EQ(plain.status, 0);
    for (const Accepted& a : accepted) {
        SCOPED_TRACE(a.options.front() + (a.options.size() > 1 ? " " + a.options[1] : ""));
        const ProgramResult result = run_on_file(a.options, path);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
        const std::vector<std::string> lines = lines_of(result.out);
        const std::uint64_t segments = (INPUT_LENGTH + a.size - 1) / a.size;
        ASSERT_GT(lines.size(), segments + 1);
        EXPECT_TRUE(lines[0].starts_with("      Offset     Length  Entropy")) << lines[0];
        for (std::uint64_t k = 0; k < segments; ++k) {
            std::istringstream fields(lines[k + 1]);
            std::uint64_t offset = 0;
            std::uint64_t length = 0;
            fields >> offset >> length;
            EXPECT_EQ(offset, k * a.size) << lines[k + 1];
            EXPECT_EQ(length, std::min<std::uint64_t>(a.size, INPUT_LENGTH - k * a.size))
                << lines[k + 1];
        }
        EXPECT_EQ(lines[segments + 1], "");
        std::size_t report_at = 0;
        for (std::uint64_t k = 0; k < segments + 2; ++k) {
            report_at = result.out.find('\n', report_at) + 1;
        }
        EXPECT_EQ(result.out.substr(report_at), plain.out);
    }
}

// -g takes the rest of its word or the next word, like -s, and leaves the
// report as it is.
TEST(AlongOptions, PictureNameIsTakenAndTheReportStaysAsItIs) {
    TempDir dir;
    const std::string path = dir.file("input");
    write_file(path, as_text(random_bytes(3000, 6)));
    const ProgramResult plain = run_on_file({"-t"}, path);
    for (const auto& options : {std::vector<std::string>{"-t", "-g", dir.file("picture.svg")},
                                std::vector<std::string>{"-tg" + dir.file("picture.svg")},
                                std::vector<std::string>{"-g", dir.file("-t"), "-t"}}) {
        SCOPED_TRACE(options.front());
        const ProgramResult result = run_on_file(options, path);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, plain.out);
    }
}

}  // namespace
}  // namespace rngscan
