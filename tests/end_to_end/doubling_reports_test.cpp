// The reports of -p end to end: at every doubling of the bytes read from
// 1 MiB on, and at the end, each the report that the same prefix gets as a
// whole input, in every form, way of reading and thread count.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "end_to_end/along_runs.h"
#include "end_to_end/program_runs.h"
#include "support/test_data.h"
#include "support/verdict_inputs.h"

namespace rngscan {
namespace {

using namespace testing_support;

constexpr std::size_t MIB = std::size_t{1} << 20;
constexpr std::size_t BASE_SIZE = 13 * MIB;

// Every input here is a prefix of one random input.
const std::string& base_bytes() {
    static const std::string bytes = as_text(random_bytes(BASE_SIZE, 71));
    return bytes;
}

// The plain runs of prefixes, each prefix saved as a file of its own and
// read as standard input (so a JSON line names no input), on one thread.
class PrefixReports {
  public:
    const ProgramResult& of(std::size_t length, const std::vector<std::string>& options) {
        const auto key = std::make_pair(length, options);
        const auto found = runs_.find(key);
        if (found != runs_.end()) {
            return found->second;
        }
        const std::string path = dir_.file("prefix");
        write_file(path, base_bytes().substr(0, length));
        RunSettings settings;
        settings.stdin_path = path;
        settings.environment = {threads_setting(1)};
        return runs_.emplace(key, run_program(command(options), settings)).first->second;
    }

  private:
    TempDir dir_;
    std::map<std::pair<std::size_t, std::vector<std::string>>, ProgramResult> runs_;
};

PrefixReports& prefix_reports() {
    static PrefixReports reports;
    return reports;
}

bool has(const std::vector<std::string>& options, const std::string& option) {
    for (const std::string& o : options) {
        if (o == option) {
            return true;
        }
    }
    return false;
}

// The points of a report: every doubling the input reaches, and its end
// when that is not one.
std::vector<std::size_t> report_points(std::size_t length) {
    std::vector<std::size_t> points;
    for (std::size_t doubling = MIB; doubling <= length; doubling *= 2) {
        points.push_back(doubling);
    }
    if (points.empty() || points.back() != length) {
        points.push_back(length);
    }
    return points;
}

std::string after_first_line(const std::string& text) {
    return text.substr(text.find('\n') + 1);
}

// What -p prints for the first `length` bytes with `options` (without -p):
// the report of each prefix, with its tests and verdict under -e. Text
// reports stand under "Report after N bytes:", apart by an empty line; CSV
// has its header record once; a JSON line names the input `json_name`.
std::string expected_reports(std::size_t length, const std::vector<std::string>& options,
                             const std::string& json_name) {
    const std::vector<std::size_t> points = report_points(length);
    std::string out;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const std::string report = prefix_reports().of(points[i], options).out;
        if (has(options, "-j")) {
            const std::string unnamed = "{\"schema\":1,\"input\":{\"name\":null,";
            EXPECT_TRUE(report.starts_with(unnamed)) << report;
            out += "{\"schema\":1,\"input\":{\"name\":" + json_name + "," +
                   report.substr(unnamed.size());
        } else if (has(options, "-t")) {
            out += i == 0 ? report : after_first_line(report);
        } else {
            out += (i == 0 ? "" : "\n") + std::string("Report after ") + std::to_string(points[i]) +
                   " bytes:\n\n" + report;
        }
    }
    return out;
}

std::vector<std::string> with_p(std::vector<std::string> options) {
    options.push_back("-p");
    return options;
}

// Writes the first `length` bytes once, and runs -p on them.
class PrefixInput {
  public:
    explicit PrefixInput(std::size_t length)
        : bytes_(base_bytes().substr(0, length)), path_(dir_.file("input")) {
        write_file(path_, bytes_);
    }

    void check(const std::vector<std::string>& options, Way way, unsigned threads) const {
        SCOPED_TRACE(::testing::Message()
                     << bytes_.size() << " bytes, -p " << joined(options) << ", " << way_name(way)
                     << ", " << threads << " threads");
        RunSettings settings;
        settings.environment = {threads_setting(threads)};
        const ProgramResult result = run_way(way, with_p(options), path_, bytes_, settings);
        const std::string name = way == Way::named ? "\"" + path_ + "\"" : "null";
        EXPECT_EQ(result.status, prefix_reports().of(bytes_.size(), options).status);
        // An empty file cannot be mapped, and says so.
        EXPECT_EQ(result.err, way == Way::named && bytes_.empty() ? NOT_MAPPED : "");
        EXPECT_TRUE(same_text(expected_reports(bytes_.size(), options, name), result.out));
    }

  private:
    static std::string joined(const std::vector<std::string>& options) {
        std::string text;
        for (const std::string& o : options) {
            text += o + " ";
        }
        return text;
    }

    TempDir dir_;
    std::string bytes_;
    std::string path_;
};

const std::vector<std::vector<std::string>> FORMS{
    {}, {"-b"}, {"-t"}, {"-t", "-c"}, {"-b", "-t", "-c"}, {"-j"}, {"-j", "-c"},
};

// 1, 2, 4 and 8 MiB of 13 MiB, and the end.
TEST(Doublings, InterimReportsAreTheReportsOfThePrefixes) {
    const PrefixInput input(BASE_SIZE);
    const std::vector<unsigned> threads =
        SLOW_PROGRAM ? std::vector<unsigned>{1, 4} : std::vector<unsigned>{1, 2, 4, 16};
    for (const auto& options : FORMS) {
        for (const Way way : {Way::named, Way::redirected, Way::piped}) {
            for (const unsigned t : threads) {
                input.check(options, way, t);
            }
        }
    }
}

// No report before the first doubling, none twice where the input ends at a
// doubling (in every form, the one with its tests under -e too), each with
// its tests under -e.
TEST(Doublings, ReportsAtTheDoublingsReachedAndAtTheEnd) {
    const std::vector<std::vector<std::string>> forms{
        {}, {"-t"}, {"-j"}, {"-c", "-e"}, {"-t", "-e"}, {"-j", "-e"},
    };
    for (const std::size_t length :
         {std::size_t{0}, std::size_t{3000}, MIB - 1, MIB, MIB + 1, 2 * MIB, 4 * MIB + 1}) {
        const PrefixInput input(length);
        for (const auto& options : forms) {
            for (const Way way : {Way::named, Way::redirected, Way::piped}) {
                for (const unsigned threads : {1u, 4u}) {
                    input.check(options, way, threads);
                }
            }
        }
    }
}

// Under -e the scan ends at the first doubling whose verdict is FAIL, with
// that report as the last and status 1, however the input is read: random
// bytes pass at 1 MiB, a counter from 1 MiB on fails at 2 MiB.
TEST(Doublings, FirstFailingDoublingEndsTheRun) {
    const std::string bytes = base_bytes().substr(0, MIB) + as_text(counter_bytes(6 * MIB + 7));
    TempDir dir;
    const std::string path = dir.file("input");
    write_file(path, bytes);
    const std::string prefix_path = dir.file("prefix");
    for (const std::vector<std::string>& options :
         std::vector<std::vector<std::string>>{{"-e"}, {"-e", "-t"}, {"-e", "-j"}}) {
        std::string expected;
        for (const std::size_t point : {MIB, 2 * MIB}) {
            write_file(prefix_path, bytes.substr(0, point));
            RunSettings settings;
            settings.stdin_path = prefix_path;
            const ProgramResult prefix = run_program(command(options), settings);
            EXPECT_EQ(prefix.status, point == MIB ? 0 : 1);
            if (has(options, "-j")) {
                const std::string unnamed = "{\"schema\":1,\"input\":{\"name\":null,";
                expected +=
                    "{\"schema\":1,\"input\":{\"name\":null," + prefix.out.substr(unnamed.size());
            } else if (has(options, "-t")) {
                expected += point == MIB ? prefix.out : after_first_line(prefix.out);
            } else {
                expected += (point == MIB ? "" : "\n") + std::string("Report after ") +
                            std::to_string(point) + " bytes:\n\n" + prefix.out;
            }
        }
        for (const unsigned threads : {1u, 4u}) {
            SCOPED_TRACE(::testing::Message() << options.back() << ", " << threads << " threads");
            RunSettings settings;
            settings.stdin_path = path;
            settings.environment = {threads_setting(threads)};
            std::vector<std::string> with_doublings = with_p(options);
            const ProgramResult result = run_program(command(with_doublings), settings);
            EXPECT_EQ(result.status, 1);
            EXPECT_TRUE(same_text(expected, result.out));
        }
    }
}

// The report at a doubling is out while the input has not ended: a pipe
// that has had just 1 MiB (then 2 MiB) and is still open.
TEST(Doublings, ReportIsWrittenWhenItIsDue) {
    for (const unsigned threads : {1u, 4u}) {
        SCOPED_TRACE(::testing::Message() << threads << " threads");
        int ends[2];
        ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
        TempDir dir;
        const std::string out_path = dir.file("out");
        RunSettings settings;
        settings.stdin_fd = ends[0];
        settings.stdout_path = out_path;
        settings.environment = {threads_setting(threads)};
        ProgramRun run(command({"-p"}), settings);
        close(ends[0]);
        std::size_t written = 0;
        for (const std::size_t due : {MIB, 2 * MIB}) {
            ASSERT_EQ(write(ends[1], base_bytes().data() + written, due - written),
                      static_cast<ssize_t>(due - written));
            written = due;
            const std::string expected = expected_reports(due, {}, "");
            EXPECT_TRUE(wait_until([&] { return read_file(out_path).size() >= expected.size(); }));
            EXPECT_TRUE(same_text(expected, read_file(out_path)));
        }
        const std::size_t length = 2 * MIB + 5;
        ASSERT_EQ(write(ends[1], base_bytes().data() + written, length - written),
                  static_cast<ssize_t>(length - written));
        close(ends[1]);
        const ProgramResult result = run.finish();
        EXPECT_EQ(result.status, 0);
        EXPECT_TRUE(same_text(expected_reports(length, {}, ""), read_file(out_path)));
    }
}

}  // namespace
}  // namespace rngscan
