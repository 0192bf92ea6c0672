// The segment map of -s end to end: each segment's record holds the figures
// of that segment scanned as an input of its own, at every segment size, way
// of reading and thread count, and the report of the whole input follows
// unchanged.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "core/accumulators.h"
#include "end_to_end/along_runs.h"
#include "end_to_end/program_runs.h"
#include "scan/reference.h"
#include "stats/chi_square_probability.h"
#include "stats/statistics.h"
#include "support/test_data.h"

namespace rngscan {
namespace {

using namespace testing_support;

constexpr std::size_t MIB = std::size_t{1} << 20;
// Several threads take part in every way of reading it (2 MiB shares, 4 MiB
// in bit mode; a pipe's reader works alone for its first 4 MiB).
constexpr std::size_t LARGE_SIZE = 13 * MIB;
constexpr std::size_t SMALL_SIZE = 3000;

// Random bytes with a run of zeros and a stretch of ascending bytes, so that
// whole segments have an undefined serial correlation and probabilities at
// both bounds, and no two neighbouring segments look alike.
std::string patterned_bytes(std::size_t length, std::uint64_t seed) {
    std::string bytes = as_text(random_bytes(length, seed));
    const std::size_t zeros_at = length * 5 / 13;
    const std::size_t counter_at = length * 9 / 13 + 77;
    std::fill_n(bytes.begin() + zeros_at, length / 64, '\0');
    for (std::size_t i = 0; i < length / 40; ++i) {
        bytes[counter_at + i] = static_cast<char>(i);
    }
    return bytes;
}

struct Input {
    std::string bytes;
    std::string path;
};

// Written once for every test here.
struct Inputs {
    TempDir dir;
    Input large;
    Input small;

    Inputs() {
        large = {patterned_bytes(LARGE_SIZE, 61), dir.file("large")};
        small = {patterned_bytes(SMALL_SIZE, 62), dir.file("small")};
        write_file(large.path, large.bytes);
        write_file(small.path, small.bytes);
    }
};

const Inputs& inputs() {
    static const Inputs written;
    return written;
}

// `options`, with -b in bit mode and -s SIZE for a size that is not 0.
std::vector<std::string> with(std::vector<std::string> options, bool bit_mode, std::uint64_t size) {
    if (bit_mode) {
        options.push_back("-b");
    }
    if (size != 0) {
        options.push_back("-s");
        options.push_back(std::to_string(size));
    }
    return options;
}

// The statistics of one segment, from the per-sample reference scan.
Results reference_results(const std::string& bytes, std::uint64_t offset, std::uint64_t length,
                          bool bit_mode) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data()) + offset;
    Accumulators acc = reference::scan_input(data, length, bit_mode);
    Results results = compute_statistics(acc, bit_mode);
    results.chi_square_probability = compute_chi_square_probability(results.chi_square, bit_mode);
    return results;
}

unsigned long long as_ull(std::uint64_t value) {
    return static_cast<unsigned long long>(value);
}

// Record 4, then a record 5 per segment: OFFSET,LENGTH and then the five
// statistics as record 1 prints them ("%f" each).
std::string expected_csv_map(const std::string& bytes, std::uint64_t size, bool bit_mode) {
    std::string out = "4,Offset,Length,Entropy,Chi-square,Mean,Monte-Carlo-Pi,Serial-Correlation\n";
    for (std::uint64_t offset = 0; offset < bytes.size(); offset += size) {
        const std::uint64_t length = std::min<std::uint64_t>(size, bytes.size() - offset);
        const Results r = reference_results(bytes, offset, length, bit_mode);
        char line[256];
        std::snprintf(line, sizeof line, "5,%llu,%llu,%f,%f,%f,%f,%f\n", as_ull(offset),
                      as_ull(length), r.entropy, r.chi_square, r.mean, r.monte_carlo_pi,
                      r.serial_correlation);
        out += line;
    }
    return out;
}

std::string probability_text(double probability) {
    if (!(probability >= 0.0001)) {
        return "<0.01";
    }
    if (probability > 0.9999) {
        return ">99.99";
    }
    char text[32];
    std::snprintf(text, sizeof text, "%1.2f", probability * 100.0);
    return text;
}

// The header line, then a line per segment, each figure in the text report's
// precision, right-aligned in its column.
std::string expected_text_map(const std::string& bytes, std::uint64_t size, bool bit_mode) {
    std::string out =
        "      Offset     Length  Entropy   Chi-square Probability%     Mean Monte-Carlo-Pi "
        "Serial-Correlation\n";
    for (std::uint64_t offset = 0; offset < bytes.size(); offset += size) {
        const std::uint64_t length = std::min<std::uint64_t>(size, bytes.size() - offset);
        const Results r = reference_results(bytes, offset, length, bit_mode);
        char serial[32] = "undefined";
        if (r.serial_correlation >= -99999.0) {
            std::snprintf(serial, sizeof serial, "%1.6f", r.serial_correlation);
        }
        char line[256];
        std::snprintf(line, sizeof line, "%12llu %10llu %8.6f %12.2f %12s %8.4f %14.9f %18s\n",
                      as_ull(offset), as_ull(length), r.entropy, r.chi_square,
                      probability_text(r.chi_square_probability).c_str(), r.mean, r.monte_carlo_pi,
                      serial);
        out += line;
    }
    return out;
}

// The report of the whole input alone, on one thread.
std::string plain_report(const Input& input, const std::vector<std::string>& options) {
    RunSettings one;
    one.environment = {threads_setting(1)};
    const ProgramResult plain = run_way(Way::named, options, input.path, input.bytes, one);
    EXPECT_EQ(plain.status, 0);
    return plain.out;
}

struct MapCase {
    const Input* input;
    std::uint64_t size;
};

// Segments of twice a piece (768 KiB, the smallest file range twice and a
// pipe block; 1536 KiB, a pipe block twice) begin in one piece and end
// right at the end of the next, with more pieces after it.
constexpr std::uint64_t TWO_RANGES = 786432;
constexpr std::uint64_t TWO_BLOCKS = 1572864;

std::vector<MapCase> csv_cases() {
    const Inputs& in = inputs();
    if (SLOW_PROGRAM) {
        return {{&in.small, 64},
                {&in.large, 1000},
                {&in.large, 6144},
                {&in.large, TWO_BLOCKS},
                {&in.large, 16 * MIB}};
    }
    return {
        {&in.small, 64},       {&in.small, 1000},  {&in.small, 1024},       {&in.small, 4096},
        {&in.large, 64},       {&in.large, 1000},  {&in.large, 1024},       {&in.large, 4096},
        {&in.large, 6144},     {&in.large, 65536}, {&in.large, TWO_RANGES}, {&in.large, TWO_BLOCKS},
        {&in.large, 16 * MIB},
    };
}

std::vector<unsigned> thread_counts() {
    if (SLOW_PROGRAM) {
        return {1, 4};
    }
    return {1, 2, 4, 16};
}

// Sizes that divide the input and sizes that do not (1000, 6144, and one
// larger than the input: a single short segment), in both modes, every way
// and thread count: the whole output is the reference's records and then the
// plain CSV report.
TEST(SegmentMap, CsvRecordsAreEachSegmentScannedAlone) {
    for (const bool bit_mode : {false, true}) {
        const std::string plain_large = plain_report(inputs().large, with({"-t"}, bit_mode, 0));
        const std::string plain_small = plain_report(inputs().small, with({"-t"}, bit_mode, 0));
        for (const MapCase& c : csv_cases()) {
            const std::string expected = expected_csv_map(c.input->bytes, c.size, bit_mode) +
                                         (c.input == &inputs().large ? plain_large : plain_small);
            for (const Way way : {Way::named, Way::redirected, Way::piped}) {
                for (const unsigned threads : thread_counts()) {
                    SCOPED_TRACE(::testing::Message()
                                 << c.input->bytes.size() << " bytes, -s " << c.size
                                 << (bit_mode ? " -b, " : ", ") << way_name(way) << ", " << threads
                                 << " threads");
                    RunSettings settings;
                    settings.environment = {threads_setting(threads)};
                    const ProgramResult result = run_way(way, with({"-t"}, bit_mode, c.size),
                                                         c.input->path, c.input->bytes, settings);
                    EXPECT_EQ(result.status, 0);
                    EXPECT_EQ(result.err, "");
                    EXPECT_TRUE(same_text(expected, result.out));
                }
            }
        }
    }
}

// After its first field (the count of samples, 8 per byte in bit mode),
// record 1 of `rngscan -t` on the segment saved as a file is record 5 after
// OFFSET,LENGTH.
void expect_record_of_own_file(const std::string& record, const std::string& bytes, bool bit_mode) {
    SCOPED_TRACE(record);
    const std::size_t offset_end = record.find(',', 2);
    const std::size_t length_end = record.find(',', offset_end + 1);
    ASSERT_EQ(record.substr(0, 2), "5,");
    ASSERT_NE(length_end, std::string::npos);
    const std::uint64_t offset = std::stoull(record.substr(2, offset_end - 2));
    const std::uint64_t length = std::stoull(record.substr(offset_end + 1));
    ASSERT_LE(offset + length, bytes.size());
    TempDir dir;
    write_file(dir.file("segment"), bytes.substr(offset, length));
    const ProgramResult own = run_on_file(with({"-t"}, bit_mode, 0), dir.file("segment"));
    const std::vector<std::string> own_lines = lines_of(own.out);
    ASSERT_EQ(own_lines.size(), 2u) << own.out;
    const std::string samples = std::to_string(length * (bit_mode ? 8 : 1));
    EXPECT_EQ(own_lines[1], "1," + samples + record.substr(length_end));
}

// Checks the reference above against the program itself: segments at the
// start, across the edges of the pieces that threads scan (ranges of 384 KiB
// multiples, pipe blocks of 768 KiB, the pipe reader's first 4 MiB), and the
// short last one; on the small input every segment.
TEST(SegmentMap, RecordIsTheReportOfTheSegmentAsAFileOfItsOwn) {
    for (const bool bit_mode : {false, true}) {
        for (const std::uint64_t size : {64, 1000, 6144}) {
            const Input& small = inputs().small;
            const ProgramResult map = run_on_file(with({"-t"}, bit_mode, size), small.path);
            ASSERT_EQ(map.status, 0);
            for (const std::string& line : lines_of(map.out)) {
                if (line.starts_with("5,")) {
                    expect_record_of_own_file(line, small.bytes, bit_mode);
                }
            }
        }
        const Input& large = inputs().large;
        for (const std::uint64_t size : {1000, 6144}) {
            for (const Way way : {Way::named, Way::piped}) {
                RunSettings settings;
                settings.environment = {threads_setting(4)};
                const ProgramResult map =
                    run_way(way, with({"-t"}, bit_mode, size), large.path, large.bytes, settings);
                ASSERT_EQ(map.status, 0);
                const std::vector<std::string> lines = lines_of(map.out);
                // Record 4 is line 0, so segment k is line k + 1.
                const std::uint64_t segments = (LARGE_SIZE + size - 1) / size;
                ASSERT_EQ(lines.size(), segments + 3);
                for (const std::uint64_t at :
                     {std::uint64_t{0}, std::uint64_t{393216}, std::uint64_t{786432},
                      std::uint64_t{4 * MIB}, std::uint64_t{LARGE_SIZE - 1}}) {
                    expect_record_of_own_file(lines[at / size + 1], large.bytes, bit_mode);
                }
            }
        }
    }
}

struct TextCase {
    const Input* input;
    std::uint64_t size;
    bool bit_mode;
    std::vector<std::string> options;
};

// The text form: the header line, a line per segment, an empty line and the
// report as the plain run prints it (with -c and -e their parts too).
TEST(SegmentMap, TextFormIsHeaderSegmentLinesEmptyLineAndTheReport) {
    const Inputs& in = inputs();
    const std::vector<TextCase> cases{
        {&in.small, 64, false, {}},       {&in.small, 1000, true, {}},
        {&in.small, 4096, false, {"-c"}}, {&in.large, 1000, false, {}},
        {&in.large, 65536, true, {"-c"}}, {&in.large, 6144, false, {"-e"}},
        {&in.large, 16 * MIB, false, {}},
    };
    for (const TextCase& c : cases) {
        const std::vector<std::string> plain_options = with(c.options, c.bit_mode, 0);
        RunSettings one;
        one.environment = {threads_setting(1)};
        const ProgramResult plain =
            run_way(Way::named, plain_options, c.input->path, c.input->bytes, one);
        const std::string expected =
            expected_text_map(c.input->bytes, c.size, c.bit_mode) + "\n" + plain.out;
        for (const Way way : {Way::named, Way::piped}) {
            SCOPED_TRACE(::testing::Message()
                         << c.input->bytes.size() << " bytes, -s " << c.size
                         << (c.bit_mode ? " -b" : "") << (c.options.empty() ? "" : " ")
                         << (c.options.empty() ? "" : c.options[0]) << ", " << way_name(way));
            const ProgramResult result =
                run_way(way, with(c.options, c.bit_mode, c.size), c.input->path, c.input->bytes);
            EXPECT_EQ(result.status, plain.status);
            EXPECT_EQ(result.err, "");
            EXPECT_TRUE(same_text(expected, result.out));
        }
    }
}

// An empty input has no segments: the header, the empty line, the report.
TEST(SegmentMap, EmptyInputHasOnlyTheHeaderBeforeTheReport) {
    const ProgramResult plain = run_piped(command({"-c"}), "");
    for (const Way way : {Way::named, Way::piped}) {
        SCOPED_TRACE(way_name(way));
        TempDir dir;
        write_file(dir.file("empty"), "");
        const ProgramResult text = run_way(way, {"-c", "-s", "64"}, dir.file("empty"), "");
        EXPECT_EQ(text.status, 0);
        EXPECT_EQ(text.out, expected_text_map("", 64, false) + "\n" + plain.out);
        const ProgramResult csv = run_way(way, {"-t", "-s", "64"}, dir.file("empty"), "");
        EXPECT_EQ(csv.out, expected_csv_map("", 64, false) + run_piped(command({"-t"}), "").out);
    }
}

}  // namespace
}  // namespace rngscan
