#include "scan/test_counts.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "scan/plans.h"
#include "scan/test_counts_reference.h"
#include "support/guarded_buffer.h"
#include "support/pipe_writer.h"
#include "support/test_data.h"

namespace rngscan {
namespace {

using testing_support::NamedContent;
using testing_support::random_bytes;

constexpr std::uint64_t BLOCK = BIRTHDAY_BLOCK_BYTES;
constexpr std::uint64_t BIRTHDAY_END = BIRTHDAY_BLOCKS * BIRTHDAY_BLOCK_BYTES;

// Small deterministic numbers for cut points and chunk lengths.
class Draws {
  public:
    explicit Draws(std::uint64_t seed) : state_(seed) {}
    std::uint64_t below(std::uint64_t bound) {
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        return (state_ >> 33) % bound;
    }

  private:
    std::uint64_t state_;
};

// Contents for every branch of the gaps: low bytes side by side, none at all
// (no gap ever closes), gaps past the last cell, and runs of one value.
std::vector<NamedContent> gap_contents(std::size_t length, std::uint64_t seed = 1) {
    std::vector<NamedContent> kinds;
    kinds.push_back({"random", random_bytes(length, seed)});
    std::vector<std::uint8_t> mostly_low = random_bytes(length, seed + 1);
    std::vector<std::uint8_t> none_low = mostly_low;
    std::vector<std::uint8_t> sparse_low = mostly_low;
    Draws draws(seed);
    std::size_t next_low = 0;
    for (std::size_t i = 0; i < length; ++i) {
        if (mostly_low[i] % 8 != 0) {
            mostly_low[i] %= GAP_LIMIT;
        }
        none_low[i] = static_cast<std::uint8_t>(GAP_LIMIT + none_low[i] % (256 - GAP_LIMIT));
        sparse_low[i] = none_low[i];
        if (i == next_low) {
            sparse_low[i] = static_cast<std::uint8_t>(draws.below(GAP_LIMIT));
            next_low += 1 + draws.below(150);
        }
    }
    kinds.push_back({"mostly below 16", mostly_low});
    kinds.push_back({"none below 16", none_low});
    kinds.push_back({"below 16 far apart", sparse_low});
    kinds.push_back({"zeros", std::vector<std::uint8_t>(length, 0)});
    return kinds;
}

const char* mode_name(bool bit_mode) {
    return bit_mode ? "bit mode" : "byte mode";
}

// Gathers `length` bytes after those already in `counts`, in chunks of the
// given lengths (repeated).
void gather_in_chunks(TestCounts& counts, const std::uint8_t* data, std::uint64_t length,
                      bool bit_mode, const std::vector<std::uint64_t>& chunks) {
    for (std::uint64_t at = 0, k = 0; at < length; ++k) {
        const std::uint64_t n = std::min(chunks[k % chunks.size()], length - at);
        gather_test_counts(counts, data + at, n, bit_mode);
        at += n;
    }
}

TestCounts gather_whole(const std::uint8_t* data, std::uint64_t length, bool bit_mode,
                        const std::vector<std::uint64_t>& chunks = {~std::uint64_t{0}}) {
    TestCounts counts;
    reset_test_counts(counts, 0, bit_mode);
    gather_in_chunks(counts, data, length, bit_mode, chunks);
    settle_test_counts(counts);
    return counts;
}

// The pieces between the cuts, each gathered into a record of its own in
// chunks, settled and appended in order to the whole. The records live on
// from call to call, as the sequencer's slots do through a scan (in one
// mode): what a reset keeps of their storage must count as empty.
const TestCounts& gather_in_pieces(const std::uint8_t* data, std::uint64_t length, bool bit_mode,
                                   std::vector<std::uint64_t> cuts,
                                   const std::vector<std::uint64_t>& chunks = {~std::uint64_t{0}}) {
    static std::array<TestCounts, 2> wholes;
    static std::array<std::array<TestCounts, 3>, 2> slot_sets;
    TestCounts& whole = wholes[bit_mode];
    std::array<TestCounts, 3>& slots = slot_sets[bit_mode];
    cuts.push_back(0);
    cuts.push_back(length);
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    reset_test_counts(whole, 0, bit_mode);
    for (std::size_t i = 0; i + 1 < cuts.size() && cuts[i] < length; ++i) {
        const std::uint64_t end = std::min(cuts[i + 1], length);
        TestCounts& piece = slots[i % slots.size()];
        reset_test_counts(piece, cuts[i], bit_mode);
        gather_in_chunks(piece, data + cuts[i], end - cuts[i], bit_mode, chunks);
        settle_test_counts(piece);
        append_test_counts(whole, piece);
    }
    return whole;
}

// Lengths that end on either side of a multiple of the position period and
// of 64 bytes, a birthday block and the rank bytes, with every short length.
std::vector<std::uint64_t> edge_lengths() {
    std::vector<std::uint64_t> lengths;
    for (std::uint64_t n = 0; n <= 100; ++n) {
        lengths.push_back(n);
    }
    for (const std::uint64_t edge : {std::uint64_t{8 * 21}, std::uint64_t{64 * 257}, BLOCK,
                                     2 * BLOCK, 3 * BLOCK, RANK_BYTES}) {
        lengths.insert(lengths.end(), {edge - 1, edge, edge + 1});
    }
    return lengths;
}

// One gather over the whole input, its first byte 1 to 7 bytes past an
// 8-byte boundary.
TEST(TestCounts, OneGatherMatchesTheReference) {
    for (const std::uint64_t length : edge_lengths()) {
        for (const NamedContent& content : gap_contents(length, length)) {
            const std::size_t misalignment = 1 + length % 7;
            std::vector<std::uint64_t> words(length / 8 + 2);
            auto* placed = reinterpret_cast<std::uint8_t*>(words.data()) + misalignment;
            std::copy(content.bytes.begin(), content.bytes.end(), placed);
            for (const bool bit_mode : {false, true}) {
                SCOPED_TRACE(::testing::Message() << content.name << ", " << length << " bytes, "
                                                  << mode_name(bit_mode));
                EXPECT_TRUE(same_test_counts(reference::test_counts(placed, length, bit_mode),
                                             gather_whole(placed, length, bit_mode)));
            }
        }
    }
}

// Gathers of every length from 1 byte up, into one record, add up to the
// counts of one gather.
TEST(TestCounts, GathersOfAnyLengthAddUpToOneGather) {
    std::vector<std::uint64_t> growing;
    for (std::uint64_t n = 1; n <= 3000; ++n) {
        growing.push_back(n);
    }
    Draws draws(7);
    std::vector<std::uint64_t> scattered;
    for (int i = 0; i < 200; ++i) {
        scattered.push_back(draws.below(5) == 0 ? 1 + draws.below(3) : 1 + draws.below(4000));
    }
    const std::pair<const char*, std::vector<std::uint64_t>> patterns[] = {
        {"1, 2, 3, ...", growing},
        {"random lengths", scattered},
        {"short odd lengths", {1, 3, 23, 25, 5, 47, 2, 1}},
    };
    for (const std::uint64_t length : {std::uint64_t{5000}, 3 * BLOCK + 777, RANK_BYTES + 1001}) {
        for (const NamedContent& content : gap_contents(length, 3)) {
            for (const bool bit_mode : {false, true}) {
                const TestCounts expected =
                    reference::test_counts(content.bytes.data(), length, bit_mode);
                for (const auto& [name, chunks] : patterns) {
                    SCOPED_TRACE(::testing::Message()
                                 << content.name << ", " << length << " bytes, "
                                 << mode_name(bit_mode) << ", chunks of " << name);
                    EXPECT_TRUE(same_test_counts(
                        expected, gather_whole(content.bytes.data(), length, bit_mode, chunks)));
                }
            }
        }
    }
}

struct CutCase {
    const char* name;
    std::vector<std::uint64_t> cuts;
};

std::vector<CutCase> cut_cases(std::uint64_t length, std::uint64_t seed) {
    Draws draws(seed);
    std::vector<std::uint64_t> random_cuts;
    for (int i = 0; i < 30; ++i) {
        random_cuts.push_back(draws.below(length + 1));
    }
    std::vector<std::uint64_t> near_blocks;
    for (std::uint64_t edge = BLOCK; edge <= length; edge += BLOCK) {
        near_blocks.insert(near_blocks.end(), {edge - 1, edge, edge + 1});
    }
    return {
        {"random cuts", random_cuts},
        {"one byte apart", {100, 101, 102, 103, 104, 4099, 4100, 4101}},
        {"odd offsets", {1, 3, 7, 25, 49, 1001, 4097, BLOCK + 3}},
        {"multiples of 8 and 64", {8, 16, 24, 64, 72, 128, 200, 64 * 1000}},
        {"around block boundaries", near_blocks},
        {"a block in many pieces",
         {BLOCK - 2, BLOCK + 1, BLOCK + 2, BLOCK + 5, BLOCK + 100, BLOCK + 8191, 2 * BLOCK - 2}},
        {"around the rank bytes", {RANK_BYTES - 3, RANK_BYTES - 1, RANK_BYTES, RANK_BYTES + 2}},
    };
}

// Inputs ending inside a block, on a block boundary, and past the rank bytes.
TEST(TestCounts, PiecesAppendedInOrderMatchTheReference) {
    for (const std::uint64_t length : {3 * BLOCK + 101, 3 * BLOCK, RANK_BYTES + 5000}) {
        for (const NamedContent& content : gap_contents(length, 5)) {
            for (const bool bit_mode : {false, true}) {
                const TestCounts expected =
                    reference::test_counts(content.bytes.data(), length, bit_mode);
                for (const CutCase& cut : cut_cases(length, length)) {
                    SCOPED_TRACE(::testing::Message()
                                 << content.name << ", " << length << " bytes, "
                                 << mode_name(bit_mode) << ", " << cut.name);
                    EXPECT_TRUE(same_test_counts(
                        expected, gather_in_pieces(content.bytes.data(), length, bit_mode, cut.cuts,
                                                   {1, 4093, 3, 20000})));
                }
            }
        }
    }
}

// Every cut of short inputs into two pieces, and into three with a one-byte
// piece between: the pairs and gaps that cross one or two junctions, at every
// offset modulo the position period and 64.
TEST(TestCounts, EveryCutOfAShortInputMatchesTheReference) {
    for (const std::uint64_t length : {1, 2, 3, 4, 5, 6, 7, 8, 9, 16, 17, 65, 66}) {
        const auto contents = gap_contents(length, length);
        for (const NamedContent& content : {contents[0], contents[1]}) {
            for (const bool bit_mode : {false, true}) {
                const std::uint8_t* data = content.bytes.data();
                const TestCounts expected = reference::test_counts(data, length, bit_mode);
                for (std::uint64_t cut = 1; cut < length; ++cut) {
                    SCOPED_TRACE(::testing::Message()
                                 << content.name << ", " << length << " bytes, "
                                 << mode_name(bit_mode) << ", cut at " << cut);
                    EXPECT_TRUE(same_test_counts(expected,
                                                 gather_in_pieces(data, length, bit_mode, {cut})));
                    EXPECT_TRUE(same_test_counts(
                        expected, gather_in_pieces(data, length, bit_mode, {cut, cut + 1})));
                }
            }
        }
    }
}

// Past the last birthday block the bytes count for everything but the
// birthday spacings.
TEST(TestCounts, PiecesAroundTheLastBirthdayBlockMatchTheReference) {
    const std::uint64_t length = BIRTHDAY_END + BLOCK + 3;
    const std::vector<std::uint8_t> bytes = random_bytes(length, 17);
    for (const bool bit_mode : {false, true}) {
        const TestCounts expected = reference::test_counts(bytes.data(), length, bit_mode);
        const std::vector<std::vector<std::uint64_t>> cuts = {
            {},
            {BIRTHDAY_END},
            {BIRTHDAY_END - 100},
            {BIRTHDAY_END - BLOCK - 1, BIRTHDAY_END + 1},
        };
        for (const auto& at : cuts) {
            SCOPED_TRACE(::testing::Message()
                         << mode_name(bit_mode) << ", cut at " << (at.empty() ? 0 : at.front()));
            EXPECT_TRUE(
                same_test_counts(expected, gather_in_pieces(bytes.data(), length, bit_mode, at)));
        }
    }
}

// One pair seen far more often than a narrow counter holds, at one position
// modulo the period or at all of them, in one piece or cut at odd offsets:
// no count may spill into its neighbour's.
TEST(TestCounts, PairsSeenMoreOftenThanANarrowCounterHoldsAreCountedExactly) {
    const std::uint64_t length = 3 * 8 * 65536 + 5;
    std::vector<NamedContent> contents;
    contents.push_back({"zeros", std::vector<std::uint8_t>(length, 0)});
    for (const std::uint64_t at : {0, 2, 4, 6}) {
        std::vector<std::uint8_t> bytes = random_bytes(length, 41 + at);
        for (std::uint64_t i = at; i + 1 < length; i += POSITION_PERIOD) {
            bytes[i] = 0x11;
            bytes[i + 1] = 0x22;
        }
        contents.push_back({"one pair at offsets " + std::to_string(at) + " mod 8", bytes});
    }
    const std::vector<std::vector<std::uint64_t>> cuts = {
        {}, {8 * 65536 - 1, 8 * 65536 + 2, 2 * 8 * 65536 + 1}};
    for (const NamedContent& content : contents) {
        const TestCounts expected = reference::test_counts(content.bytes.data(), length, false);
        for (const auto& at : cuts) {
            SCOPED_TRACE(::testing::Message() << content.name << ", " << at.size() << " cuts");
            EXPECT_TRUE(same_test_counts(
                expected, gather_in_pieces(content.bytes.data(), length, false, at, {4095, 1})));
        }
    }
}

// Each piece flush against an unreadable page, after it and before it: a
// read of a byte outside the piece faults.
TEST(TestCounts, GatheringReadsOnlyThePiecesBytes) {
    for (const std::uint64_t length : edge_lengths()) {
        if (length > 3 * BLOCK + 1) {
            continue;
        }
        const std::vector<std::uint8_t> bytes = random_bytes(length, 23);
        const std::vector<std::uint64_t> cuts = {0, length / 3, 2 * length / 3, length};
        for (const bool bit_mode : {false, true}) {
            for (const bool at_end : {true, false}) {
                SCOPED_TRACE(::testing::Message() << length << " bytes, " << mode_name(bit_mode)
                                                  << (at_end ? ", at the end" : ", at the start"));
                TestCounts whole;
                reset_test_counts(whole, 0, bit_mode);
                for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
                    const std::uint64_t n = cuts[i + 1] - cuts[i];
                    testing_support::GuardedBuffer guarded(n);
                    const std::uint8_t* placed =
                        at_end ? guarded.place_at_end(bytes.data() + cuts[i], n)
                               : guarded.place_at_start(bytes.data() + cuts[i], n);
                    TestCounts piece;
                    reset_test_counts(piece, cuts[i], bit_mode);
                    gather_test_counts(piece, placed, n, bit_mode);
                    settle_test_counts(piece);
                    append_test_counts(whole, piece);
                }
                EXPECT_TRUE(same_test_counts(reference::test_counts(bytes.data(), length, bit_mode),
                                             whole));
            }
        }
    }
}

// Records gathered in turn on one thread: each keeps its own counts, though
// the thread holds back part of only one at a time.
TEST(TestCounts, RecordsGatheredInTurnKeepTheirOwnCounts) {
    const std::uint64_t length = 2 * BLOCK + 999;
    const std::vector<std::uint8_t> first = random_bytes(length, 29);
    const std::vector<std::uint8_t> second = gap_contents(length, 31)[1].bytes;
    TestCounts a;
    TestCounts b;
    reset_test_counts(a, 0, false);
    reset_test_counts(b, 0, false);
    for (std::uint64_t at = 0; at < length; at += 1000) {
        const std::uint64_t n = std::min<std::uint64_t>(1000, length - at);
        gather_test_counts(a, first.data() + at, n, false);
        gather_test_counts(b, second.data() + at, n, false);
    }
    settle_test_counts(a);
    settle_test_counts(b);
    EXPECT_TRUE(same_test_counts(reference::test_counts(first.data(), length, false), a));
    EXPECT_TRUE(same_test_counts(reference::test_counts(second.data(), length, false), b));
}

// A record reset for another input, with counts still held back for it or
// settled, in either mode, holds that input's counts alone.
TEST(TestCounts, AResetRecordHoldsOnlyTheNextInput) {
    struct Step {
        std::uint64_t length;
        bool bit_mode;
        bool settled;
    };
    const Step steps[] = {{3 * BLOCK + 5, false, false},
                          {1000, false, true},
                          {BLOCK + 7, true, true},
                          {50, false, true},
                          {2 * BLOCK, false, true},
                          {0, true, true},
                          {300, true, true}};
    TestCounts counts;
    std::uint64_t seed = 37;
    for (const Step& step : steps) {
        ++seed;
        const std::vector<std::uint8_t> bytes = gap_contents(step.length, seed)[seed % 4].bytes;
        SCOPED_TRACE(::testing::Message()
                     << step.length << " bytes, " << mode_name(step.bit_mode) << " after a record "
                     << (step.settled ? "settled" : "not settled"));
        reset_test_counts(counts, 0, step.bit_mode);
        gather_test_counts(counts, bytes.data(), bytes.size(), step.bit_mode);
        if (step.settled) {
            settle_test_counts(counts);
            EXPECT_TRUE(same_test_counts(
                reference::test_counts(bytes.data(), step.length, step.bit_mode), counts));
        }
    }
}

// Takes the whole input's test counts from the ordered scan, and at each
// doubling the counts of the prefix.
class CountsReceiver final : public ScanSink {
  public:
    CountsReceiver(bool bit_mode, std::uint64_t segment_size, bool doublings)
        : segment_size_(segment_size), doublings_(doublings) {
        reset_test_counts(whole, 0, bit_mode);
    }

    std::uint64_t segment_size() const override { return segment_size_; }
    bool doublings() const override { return doublings_; }
    // Segments are only counted: the scan must hand each over once.
    struct Counted final : SegmentRecords {
        std::size_t segments = 0;
        void clear() override { segments = 0; }
        bool empty() const override { return segments == 0; }
    };
    std::unique_ptr<SegmentRecords> new_records() override { return std::make_unique<Counted>(); }
    void on_segments(SegmentRecords& records, std::uint64_t /*offset*/,
                     std::span<Accumulators> segments) override {
        static_cast<Counted&>(records).segments += segments.size();
    }
    bool on_prefix(const Accumulators& /*prefix*/, const TestCounts* tests,
                   std::uint64_t bytes) override {
        prefixes.emplace_back(bytes, tests != nullptr ? *tests : TestCounts{});
        return true;
    }
    TestCounts* whole_test_counts() override { return &whole; }

    TestCounts whole;
    std::vector<std::pair<std::uint64_t, TestCounts>> prefixes;

  private:
    std::uint64_t segment_size_;
    bool doublings_;
};

// A file in memory holding `bytes`.
int memory_file(const std::vector<std::uint8_t>& bytes) {
    const int fd = memfd_create("rngscan-test", 0);
    if (fd < 0 || (!bytes.empty() &&
                   write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))) {
        std::abort();
    }
    return fd;
}

::testing::AssertionResult prefixes_match(const CountsReceiver& receiver,
                                          const std::vector<std::uint8_t>& bytes, bool bit_mode) {
    for (const auto& [at, tests] : receiver.prefixes) {
        auto same = same_test_counts(reference::test_counts(bytes.data(), at, bit_mode), tests);
        if (!same) {
            return same << " (prefix of " << at << " bytes)";
        }
    }
    return ::testing::AssertionSuccess();
}

struct RangeCase {
    std::uint64_t length;
    std::uint64_t range_size;
    std::uint64_t segment_size;
};

// Ranges that cut blocks and position periods anywhere, read in several
// blocks each, with and without a segment map; the longest input reports
// its doublings.
TEST(TestCounts, RangeScansGatherTheReferenceCounts) {
    const RangeCase cases[] = {
        {300, 1, 0},
        {300, 7, 0},
        {301, 8, 50},
        {3 * BLOCK, 6 * 997, 0},
        {3 * BLOCK, BLOCK - 1, 1000},
        {3 * BLOCK + 101, BLOCK, 0},
        {3 * BLOCK + 101, 100000, 0},
        {2 * DOUBLING_START + 1000, std::uint64_t{1} << 18, 0},
    };
    for (const RangeCase& c : cases) {
        const std::vector<std::uint8_t> bytes = random_bytes(c.length, c.range_size);
        const int fd = memory_file(bytes);
        for (const bool bit_mode : {false, true}) {
            const TestCounts expected = reference::test_counts(bytes.data(), c.length, bit_mode);
            for (const unsigned threads : {1u, 2u, 3u, 8u}) {
                SCOPED_TRACE(::testing::Message()
                             << c.length << " bytes in ranges of " << c.range_size
                             << ", segments of " << c.segment_size << ", " << mode_name(bit_mode)
                             << ", " << threads << " threads");
                const bool doublings = c.length > DOUBLING_START;
                CountsReceiver receiver(bit_mode, c.segment_size, doublings);
                Accumulators acc{};
                ASSERT_TRUE(scan_file_ranges(fd, 0, c.length, acc, bit_mode, threads, c.range_size,
                                             receiver));
                EXPECT_TRUE(same_test_counts(expected, receiver.whole));
                EXPECT_EQ(receiver.prefixes.size(), doublings ? 2u : 0u);
                EXPECT_TRUE(prefixes_match(receiver, bytes, bit_mode));
            }
        }
        close(fd);
    }
}

struct PipeCase {
    std::uint64_t length;
    std::size_t block_size;
    std::uint64_t alone_bytes;
    std::size_t write_size;
};

// Blocks that cut birthday blocks and position periods, the reader alone for
// none, some or all of the input, and writes shorter and longer than a block.
TEST(TestCounts, PipeScansGatherTheReferenceCounts) {
    const PipeCase cases[] = {
        {500, 7, 0, 3},
        {3 * BLOCK, 6 * 1001, 0, 4096},
        {3 * BLOCK, BLOCK - 5, 20000, 65536},
        {3 * BLOCK + 101, BLOCK, 3 * BLOCK + 101, 1000},
        {3 * BLOCK + 101, 6 * 20000, 0, 100000},
    };
    for (const PipeCase& c : cases) {
        const std::vector<std::uint8_t> bytes = random_bytes(c.length, c.block_size);
        const std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        for (const bool bit_mode : {false, true}) {
            const TestCounts expected = reference::test_counts(bytes.data(), c.length, bit_mode);
            for (const unsigned threads : {1u, 2u, 5u}) {
                SCOPED_TRACE(::testing::Message()
                             << c.length << " bytes in blocks of " << c.block_size << ", alone for "
                             << c.alone_bytes << ", " << mode_name(bit_mode) << ", " << threads
                             << " threads");
                int ends[2];
                ASSERT_EQ(pipe(ends), 0);
                const pid_t writer = testing_support::start_pipe_writer(ends, view, c.write_size);
                CountsReceiver receiver(bit_mode, 0, false);
                Accumulators acc{};
                const bool complete = scan_stream_blocks(ends[0], acc, bit_mode, threads,
                                                         c.block_size, c.alone_bytes, receiver);
                close(ends[0]);
                int status = 0;
                waitpid(writer, &status, 0);
                ASSERT_TRUE(complete);
                ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
                EXPECT_TRUE(same_test_counts(expected, receiver.whole));
            }
        }
    }
}

}  // namespace
}  // namespace rngscan
