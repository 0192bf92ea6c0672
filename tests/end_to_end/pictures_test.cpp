// The pictures of -g as the program writes them, read back from their own
// coordinates: every text readable on the page, the worst of an input in
// sight, axes that start where they should, and the input named.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "end_to_end/program_runs.h"
#include "support/run_program.h"
#include "support/svg_check.h"
#include "support/svg_layout.h"
#include "support/test_data.h"

namespace rngscan {
namespace {

using testing_support::frames;
using testing_support::inside;
using testing_support::read_file;
using testing_support::run_on_file;
using testing_support::run_on_stdin;
using testing_support::styled_rects;
using testing_support::TempDir;
using testing_support::text_layout_faults;
using testing_support::write_file;

constexpr std::size_t INPUT_SIZE = 2621440;  // 2.5 MiB: two doublings and the end

std::string bytes_of(const std::vector<std::uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// Bits that are ones 51 times in 100.
std::string biased_bits(std::size_t length) {
    const std::vector<std::uint8_t> noise = testing_support::random_bytes(length * 8, 5);
    std::string out(length, '\0');
    for (std::size_t i = 0; i < length * 8; ++i) {
        if (noise[i] < 0.51 * 256) {
            out[i / 8] = static_cast<char>(out[i / 8] | (1 << (i % 8)));
        }
    }
    return out;
}

std::string text_of(std::size_t length) {
    const std::string line = "The quick brown fox jumps over the lazy dog, 0123456789 times.\n";
    std::string out;
    while (out.size() < length) {
        out += line;
    }
    out.resize(length);
    return out;
}

struct Input {
    std::string file;  // in the test's directory; empty: the program itself, an ELF
    std::string bytes;
};

std::vector<Input> inputs() {
    return {
        {"random.bin", bytes_of(testing_support::random_bytes(INPUT_SIZE, 3))},
        {"zeros.bin", std::string(INPUT_SIZE, '\0')},
        {"notes & <drafts> of a rather long directory-like name, kept whole.txt",
         text_of(INPUT_SIZE)},
        {"biased.bin", biased_bits(INPUT_SIZE)},
        {"", ""},
    };
}

std::string picture_of(const TempDir& dir, const Input& input,
                       const std::vector<std::string>& options) {
    const std::string picture = dir.file("picture.svg");
    std::vector<std::string> args = options;
    args.insert(args.end(), {"-g", picture});
    const std::string path = input.file.empty() ? RNGSCAN_BINARY : dir.file(input.file);
    const testing_support::ProgramResult r = run_on_file(args, path);
    EXPECT_EQ(r.status, 0) << r.err;
    return read_file(picture);
}

// No text overlaps another or leaves the page, in any kind of picture, in
// either mode, for good inputs and bad.
TEST(Pictures, TextsStayApartAndOnThePage) {
    const TempDir dir;
    const std::vector<std::vector<std::string>> kinds = {
        {}, {"-b"}, {"-s", "4096"}, {"-b", "-s", "4096"}, {"-s", "64"}, {"-p"}, {"-b", "-p"},
    };
    for (const Input& input : inputs()) {
        if (!input.file.empty()) {
            write_file(dir.file(input.file), input.bytes);
        }
        for (const std::vector<std::string>& options : kinds) {
            std::string name = input.file.empty() ? "the program" : input.file;
            for (const std::string& o : options) {
                name += " " + o;
            }
            SCOPED_TRACE(name);
            const std::string svg = picture_of(dir, input, options);
            ASSERT_FALSE(svg.empty());
            EXPECT_EQ(text_layout_faults(svg), "");
            EXPECT_EQ(testing_support::svg_text_faults(svg), "");
        }
    }
}

// Segments whose probability is beyond the scale are drawn in the strips
// inside the frame, and counted; on random data there are none.
TEST(Pictures, SegmentsBeyondTheScaleAreDrawnInsideTheFrameAndCounted) {
    const TempDir dir;
    struct Case {
        Input input;
        std::size_t off_scale;  // segments of 4 KiB
        const char* count;
    };
    const std::size_t segments = INPUT_SIZE / 4096;
    const Case cases[] = {
        {{"zeros.bin", std::string(INPUT_SIZE, '\0')},
         segments,
         "beyond them: 640 segments below, 0 above"},
        {{"text.txt", text_of(INPUT_SIZE)}, segments, "beyond them: 640 segments below, 0 above"},
        {{"random.bin", bytes_of(testing_support::random_bytes(INPUT_SIZE, 3))},
         0,
         "): 0 below, 0 above</text>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input.file);
        write_file(dir.file(c.input.file), c.input.bytes);
        const std::string svg = picture_of(dir, c.input, {"-s", "4096"});
        const std::vector<testing_support::Rect> panels = frames(svg);
        ASSERT_EQ(panels.size(), 2u);
        const std::vector<testing_support::Rect> marks = styled_rects(svg, "fill=\"#7f0000\"");
        EXPECT_EQ(marks.size(), c.off_scale);
        // Every segment is beyond the scale: the marks cover the panel's width.
        double covered = 0.0;
        double reached = panels[1].x;
        for (const testing_support::Rect& r : marks) {
            EXPECT_TRUE(inside(r, panels[1])) << r.x << "," << r.y;
            EXPECT_GE(r.height, 10.0);
            covered += std::fmax(0.0, r.x + r.width - std::fmax(r.x, reached));
            reached = std::fmax(reached, r.x + r.width);
        }
        EXPECT_NEAR(covered, c.off_scale == 0 ? 0.0 : panels[1].width, 1.0);
        EXPECT_NE(svg.find(c.count), std::string::npos) << c.count;
    }
}

// The counts' axis starts at 0 however close to even the counts are: the
// lowest y label is "0", at the frame's bottom.
TEST(Pictures, HistogramCountsStartAtZero) {
    const TempDir dir;
    const std::vector<Input> cases = {
        {"random.bin", bytes_of(testing_support::random_bytes(INPUT_SIZE, 3))},
        {"biased.bin", biased_bits(INPUT_SIZE)},
    };
    for (const Input& input : cases) {
        for (const bool bits : {false, true}) {
            SCOPED_TRACE(input.file + (bits ? " -b" : ""));
            write_file(dir.file(input.file), input.bytes);
            const std::string svg = picture_of(
                dir, input, bits ? std::vector<std::string>{"-b"} : std::vector<std::string>{});
            const testing_support::Rect counts = frames(svg).at(0);
            const double bottom = counts.y + counts.height;
            std::string lowest;
            double lowest_y = 0.0;
            for (const testing_support::TextBox& t : testing_support::text_boxes(svg)) {
                const bool y_label = t.right <= counts.x && t.right > counts.x - 10.0;
                if (y_label && t.bottom <= bottom + 10.0 && t.top > lowest_y) {
                    lowest = t.text;
                    lowest_y = t.top;
                }
            }
            EXPECT_EQ(lowest, "0");
            EXPECT_NEAR(lowest_y + 0.8 * 12.0 - 4.0, bottom, 0.5);
        }
    }
}

// The picture names its input, escaped as XML text and as valid UTF-8
// whatever the bytes of its name; standard input is named so.
TEST(Pictures, NameTheirInput) {
    const TempDir dir;
    const std::string special = "a&b <\"c\"> 'd'.bin";
    const std::string not_utf8 = "bad\xFF\x01.bin";
    for (const std::string& file : {special, not_utf8}) {
        write_file(dir.file(file), bytes_of(testing_support::random_bytes(4096, 1)));
    }
    const std::string picture = dir.file("picture.svg");
    struct Case {
        std::vector<std::string> options;
        const std::string* file;  // null: the special name as standard input
        const char* shown;
    };
    const Case cases[] = {
        {{}, &special, "/a&amp;b &lt;&quot;c&quot;&gt; &apos;d&apos;.bin</text>"},
        {{"-s", "1024"}, &special, "/a&amp;b &lt;&quot;c&quot;&gt; &apos;d&apos;.bin</text>"},
        {{"-p"}, &special, "/a&amp;b &lt;&quot;c&quot;&gt; &apos;d&apos;.bin</text>"},
        {{"-b"}, &not_utf8, "/bad\xEF\xBF\xBD\xEF\xBF\xBD.bin</text>"},
        {{}, nullptr, "input: standard input</text>"},
        {{"-b", "-s", "1024"}, nullptr, "input: standard input</text>"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"-g", picture});
        const testing_support::ProgramResult r = c.file == nullptr
                                                     ? run_on_stdin(args, dir.file(special))
                                                     : run_on_file(args, dir.file(*c.file));
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string svg = read_file(picture);
        // The name is shortened from the front to fit: its end is there.
        const std::size_t shown = svg.find(c.shown);
        ASSERT_NE(shown, std::string::npos) << c.shown;
        const std::size_t text = svg.rfind("<text", shown);
        EXPECT_NE(svg.substr(text, shown + std::string(c.shown).size() - text).find(">input: "),
                  std::string::npos);
        if (testing_support::tool_installed("xmllint")) {
            EXPECT_EQ(std::system(("xmllint --noout '" + picture + "'").c_str()), 0);
        }
    }
}

}  // namespace
}  // namespace rngscan
