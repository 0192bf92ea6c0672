/*
 * Checks that an input scanned in pieces gives the accumulators of one reference scan, and that
 * its segments and prefixes do too. scan_in_pieces drives PieceSequencer and PieceScanner by hand
 * on one thread, so that cuts and completion order are fixed. scan_threaded sends the same kind of
 * input through scan_file_ranges or scan_stream_blocks with real threads. In both cases a
 * Collector is the sink, and its contents are compared with reference::scan_input once the scan
 * has returned.
 */
#include "scan/piece_scan.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "scan/piece_sequencer.h"
#include "scan/plans.h"
#include "scan/reference.h"
#include "support/test_data.h"

namespace rngscan {
namespace {

using testing_support::random_bytes;

// Keeps what a scan finds along the input: each finished segment's
// accumulators, the order in which segments are written, and the prefixes.
struct SegmentOffsets final : SegmentRecords {
    // Start offsets of the segments finished since the last clear, in the order they were added.
    std::vector<std::uint64_t> offsets;
    void clear() override { offsets.clear(); }
    bool empty() const override { return offsets.empty(); }
};

// The lock covers on_segments, which scanning threads may call at the same time. on_records and
// on_prefix append without it, so they rely on not being called concurrently, and the tests read
// the public members after the scan.
class Collector final : public ScanSink {
  public:
    Collector(std::uint64_t segment_size, bool doublings)
        : segment_size_(segment_size), doublings_(doublings) {}

    std::uint64_t segment_size() const override { return segment_size_; }
    bool doublings() const override { return doublings_; }
    // The static casts in on_segments and on_records are valid because the records they get were
    // made here.
    std::unique_ptr<SegmentRecords> new_records() override {
        return std::make_unique<SegmentOffsets>();
    }
    void on_segments(SegmentRecords& records, std::uint64_t offset,
                     std::span<Accumulators> finished) override {
        const std::lock_guard<std::mutex> held(lock_);
        // The finished segments are neighbours, the first at `offset`. With segments of 1000 bytes
        // and an offset of 2000, three of them are stored at 2000, 3000 and 4000.
        for (const Accumulators& segment : finished) {
            segments[offset] = segment;
            static_cast<SegmentOffsets&>(records).offsets.push_back(offset);
            offset += segment_size_;
        }
    }
    // Appends in call order without sorting, so that records handed over out of order show up in
    // the comparison with the expected offsets.
    void on_records(const SegmentRecords& records) override {
        for (const std::uint64_t offset : static_cast<const SegmentOffsets&>(records).offsets) {
            written.push_back(offset);
        }
    }
    bool on_prefix(const Accumulators& prefix, const TestCounts* /*tests*/,
                   std::uint64_t bytes) override {
        prefixes.emplace_back(bytes, prefix);
        return true;
    }

    // Keyed by start offset, so the order in which threads finish segments does not matter here.
    std::map<std::uint64_t, Accumulators> segments;
    std::vector<std::uint64_t> written;
    std::vector<std::pair<std::uint64_t, Accumulators>> prefixes;

  private:
    std::uint64_t segment_size_;
    bool doublings_;
    std::mutex lock_;
};

// Every segment scanned as an input of its own, written once, in order.
::testing::AssertionResult segments_are_inputs(const Collector& found,
                                               const std::vector<std::uint8_t>& bytes,
                                               std::uint64_t segment_size, bool bit_mode) {
    std::vector<std::uint64_t> offsets;
    // The segment size must not be 0, or this loop would not end. For 20011 bytes in segments of
    // 6144 the offsets are 0, 6144, 12288 and 18432.
    for (std::uint64_t at = 0; at < bytes.size(); at += segment_size) {
        offsets.push_back(at);
    }
    // One comparison catches a segment that is missing, repeated or out of order. It also guards
    // the lookup below: on_segments stores the accumulators before it records the offset, so each
    // offset written is in the map.
    if (found.written != offsets) {
        return ::testing::AssertionFailure() << "segments written: " << found.written.size()
                                             << ", expected " << offsets.size() << " in order";
    }
    for (const std::uint64_t at : offsets) {
        // The last segment may be short: 1579 bytes for the one at 18432 of 20011.
        const std::uint64_t length = std::min<std::uint64_t>(segment_size, bytes.size() - at);
        auto result = same_accumulators(reference::scan_input(bytes.data() + at, length, bit_mode),
                                        found.segments.at(at));
        if (!result) {
            return result << " (segment at " << at << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

// Cuts `bytes` into pieces of the given lengths (repeated), hands each over
// in stretches of at most `stretch` bytes, and puts them back in reverse
// order of every `batch` pieces taken: the sequencer must restore the order.
Accumulators scan_in_pieces(const std::vector<std::uint8_t>& bytes,
                            const std::vector<std::uint64_t>& cuts, std::uint64_t stretch,
                            unsigned batch, bool bit_mode, ScanSink& sink,
                            const KernelSet& kernels) {
    ScanControl control;
    PieceSequencer sequencer(batch, sink, control);
    std::uint64_t at = 0;
    // `k` runs on from batch to batch, so the pattern of lengths is not restarted: {5, 7} in
    // batches of three gives 5, 7, 5 and then 7, 5, 7.
    for (std::size_t k = 0; at < bytes.size();) {
        std::vector<std::uint64_t> taken;
        for (unsigned b = 0; b < batch && at < bytes.size(); ++b, ++k) {
            const std::uint64_t length = std::min(cuts[k % cuts.size()], bytes.size() - at);
            // take is given a length and no offset, so the pieces must be taken in input order for
            // each to get its right place.
            const auto ticket = sequencer.take(length);
            PieceScanner scanner(*ticket->result, bit_mode, sink, kernels);
            for (std::uint64_t done = 0; done < length;) {
                const std::uint64_t n = std::min(stretch, length - done);
                // A piece has one start, and next for the stretches after it. A piece of 1000
                // bytes in stretches of 3 takes one start and 333 calls of next, the last with a
                // single byte.
                if (done == 0) {
                    scanner.start(bytes.data() + at, n);
                } else {
                    scanner.next(bytes.data() + at + done, n);
                }
                done += n;
            }
            // The result must be complete before done hands the piece back below.
            scanner.finish();
            taken.push_back(ticket->index);
            at += length;
        }
        // Three pieces taken as a, b, c are handed back as c, b, a, so the first two calls of done
        // come while an earlier piece is still open.
        for (auto index = taken.rbegin(); index != taken.rend(); ++index) {
            sequencer.done(*index);
        }
    }
    Accumulators whole{};
    sequencer.finish(whole);
    return whole;
}

TEST(PieceScan, PiecesCutAnywhereGiveTheWholeInputAndItsSegments) {
    // The cuts run from single bytes to 100000, which is longer than any input here and leaves it
    // in one piece.
    const std::vector<std::vector<std::uint64_t>> cut_patterns = {
        {1}, {5, 7}, {64}, {1000}, {1023, 1, 2048}, {4099}, {100000}};
    for (const bool bit_mode : {false, true}) {
        for (const std::uint64_t length : {1, 6, 63, 64, 65, 1000, 5000, 20011}) {
            const std::vector<std::uint8_t> bytes = random_bytes(length, 7 + length);
            // Size 0 asks for no segments. Of the others, 6144 alone is a multiple of 6; with the
            // rest, later segments can start inside a Monte Carlo group of the whole input, yet
            // must count groups from their own first byte.
            for (const std::uint64_t segment_size : {0, 64, 1000, 1024, 6144}) {
                for (const auto& cuts : cut_patterns) {
                    for (const std::uint64_t stretch : {3, 100000}) {
                        // Every kernel set this machine runs, the slower ones too.
                        for (const KernelSet* kernels : runnable_kernel_sets()) {
                            SCOPED_TRACE(::testing::Message()
                                         << (bit_mode ? "bit" : "byte") << " mode, " << length
                                         << " bytes, segments of " << segment_size << ", first cut "
                                         << cuts[0] << ", stretch " << stretch << ", "
                                         << kernels->name << " kernels");
                            Collector found(segment_size, false);
                            const Accumulators whole =
                                scan_in_pieces(bytes, cuts, stretch, 3, bit_mode, found, *kernels);
                            EXPECT_TRUE(same_accumulators(
                                reference::scan_input(bytes.data(), bytes.size(), bit_mode),
                                whole));
                            if (segment_size != 0) {
                                EXPECT_TRUE(
                                    segments_are_inputs(found, bytes, segment_size, bit_mode));
                            }
                        }
                    }
                }
            }
        }
    }
}

// A file in memory holding `bytes`.
int memory_file(const std::vector<std::uint8_t>& bytes) {
    // The caller owns the descriptor and closes it. Its position is left at the end of the file.
    const int fd = memfd_create("rngscan-test", 0);
    if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
        std::abort();
    }
    return fd;
}

// The same input through the file ranges and through a pipe.
Accumulators scan_threaded(const std::vector<std::uint8_t>& bytes, bool piped, unsigned threads,
                           std::uint64_t piece_size, bool bit_mode, ScanSink& sink) {
    Accumulators acc{};
    if (!piped) {
        const int fd = memory_file(bytes);
        // An ASSERT cannot be used in a function that returns a value, and the descriptor has to
        // be closed whatever the outcome.
        EXPECT_TRUE(
            scan_file_ranges(fd, 0, bytes.size(), acc, bit_mode, threads, piece_size, sink));
        close(fd);
        return acc;
    }
    int ends[2];
    if (pipe(ends) != 0) {
        std::abort();
    }
    // Writing needs a thread of its own: the inputs are larger than a default Linux pipe holds, so
    // a write from this thread would block before the scan began to read.
    std::thread writer([&] {
        for (std::size_t at = 0; at < bytes.size();) {
            // A write may take fewer bytes than it is offered, so the loop goes on from what was
            // accepted.
            const ssize_t n = write(ends[1], bytes.data() + at, bytes.size() - at);
            if (n <= 0) {
                break;
            }
            at += static_cast<std::size_t>(n);
        }
        // This is how the reader learns that the input has ended; with the writing end open it
        // would wait for more.
        close(ends[1]);
    });
    EXPECT_TRUE(scan_stream_blocks(ends[0], acc, bit_mode, threads, piece_size, 0, sink));
    // The writer uses this call's locals by reference, so it must end before they do.
    writer.join();
    close(ends[0]);
    return acc;
}

TEST(PieceScan, ThreadedScansGiveSegmentsInOrder) {
    const std::vector<std::uint8_t> bytes = random_bytes(300007, 11);
    for (const bool piped : {false, true}) {
        for (const bool bit_mode : {false, true}) {
            for (const unsigned threads : {1u, 3u, 8u}) {
                // Against pieces of 6000 bytes, segments of 64 finish many times within a piece,
                // while one of 65536 has to be put together from several.
                for (const std::uint64_t segment_size : {64, 1000, 65536}) {
                    for (const std::uint64_t piece_size : {6000, 65536}) {
                        SCOPED_TRACE(::testing::Message()
                                     << (piped ? "piped" : "file") << ", "
                                     << (bit_mode ? "bit" : "byte") << " mode, " << threads
                                     << " threads, segments of " << segment_size << ", pieces of "
                                     << piece_size);
                        Collector found(segment_size, false);
                        const Accumulators whole =
                            scan_threaded(bytes, piped, threads, piece_size, bit_mode, found);
                        EXPECT_TRUE(same_accumulators(
                            reference::scan_input(bytes.data(), bytes.size(), bit_mode), whole));
                        EXPECT_TRUE(segments_are_inputs(found, bytes, segment_size, bit_mode));
                    }
                }
            }
        }
    }
}

TEST(PieceScan, DoublingsGiveThePrefixes) {
    // 4.5 MiB and 5 bytes, which is to hold prefixes of one, two and four times DOUBLING_START but
    // not eight. A change to that constant means changing this length or the count of 3 below.
    const std::vector<std::uint8_t> bytes = random_bytes((std::size_t{9} << 19) + 5, 13);
    for (const bool piped : {false, true}) {
        for (const unsigned threads : {1u, 4u}) {
            SCOPED_TRACE(::testing::Message()
                         << (piped ? "piped" : "file") << ", " << threads << " threads");
            Collector found(0, true);
            scan_threaded(bytes, piped, threads, 300000, false, found);
            // Asserted first, because the loop over an empty list would pass without comparing
            // anything.
            ASSERT_EQ(found.prefixes.size(), 3u);
            for (std::size_t k = 0; k < found.prefixes.size(); ++k) {
                const std::uint64_t bytes_read = DOUBLING_START << k;
                EXPECT_EQ(found.prefixes[k].first, bytes_read);
                EXPECT_TRUE(
                    same_accumulators(reference::scan_input(bytes.data(), bytes_read, false),
                                      found.prefixes[k].second));
            }
        }
    }
}

}  // namespace
}  // namespace rngscan
