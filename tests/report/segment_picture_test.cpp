// The segment figures in their bins: few segments one per bin, many merged
// into bins of 2^k segments whose extremes stay exact.
#include "report/segment_picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace rngscan {
namespace {

constexpr double NOT_A_NUMBER = std::numeric_limits<double>::quiet_NaN();

// Figures that vary without pattern, with an occasional probability of 0 or 1.
std::vector<SegmentFigure> scattered_figures(std::uint64_t count, std::uint64_t size,
                                             std::uint64_t last_length) {
    std::vector<SegmentFigure> figures;
    figures.reserve(count);
    // A fixed start gives the same figures on each run, so a failure can be repeated.
    std::uint64_t state = 0x9E3779B97F4A7C15u;
    for (std::uint64_t i = 0; i < count; ++i) {
        // The product is meant to wrap: unsigned arithmetic drops what exceeds 64 bits.
        state = state * 6364136223846793005u + 1442695040888963407u;
        // The top 53 bits over 2^53 give a value from 0 up to but not including 1, which a double
        // holds exactly.
        const double u = static_cast<double>(state >> 11) / 9007199254740992.0;
        // Segment 0 gets probability 0 and segment 991 gets 1. A multiple of both numbers, such as
        // 988027, gets 0 because 997 is tested first.
        const double p = i % 997 == 0 ? 0.0 : (i % 991 == 0 ? 1.0 : u);
        // Only the last segment may differ in length, as at the end of an input that is no
        // multiple of the segment size.
        const std::uint64_t length = i + 1 == count ? last_length : size;
        figures.push_back({i * size, length, 7.0 + u, p});
    }
    return figures;
}

TEST(SegmentPicture, FewSegmentsOneBinEach) {
    SegmentPicture picture(1024, false);
    EXPECT_TRUE(picture.bins().empty());
    EXPECT_EQ(picture.last_length(), 0u);
    const std::vector<SegmentFigure> figures = scattered_figures(3, 1024, 100);
    for (const SegmentFigure& f : figures) {
        picture.add(f);
    }
    ASSERT_EQ(picture.bins().size(), 3u);
    EXPECT_EQ(picture.segments_per_bin(), 1u);
    EXPECT_EQ(picture.segment_count(), 3u);
    EXPECT_EQ(picture.last_length(), 100u);
    for (std::size_t i = 0; i < 3; ++i) {
        const SegmentBin& bin = picture.bins()[i];
        EXPECT_EQ(bin.first_offset, figures[i].offset);
        EXPECT_EQ(bin.end_offset, figures[i].offset + figures[i].length);
        EXPECT_EQ(bin.min_entropy, figures[i].entropy);
        EXPECT_EQ(bin.max_entropy, figures[i].entropy);
        // Exact equality is fair here, since the mean of a single segment involves no rounding.
        EXPECT_EQ(bin.mean_entropy(), figures[i].entropy);
        EXPECT_EQ(bin.min_probability, figures[i].chi_square_probability);
        EXPECT_EQ(bin.max_probability, figures[i].chi_square_probability);
    }
    // The end follows the last segment's real length: 2148, not 3072.
    EXPECT_EQ(picture.bins()[2].end_offset, 2 * 1024u + 100u);
}

// Each bin against the segments it covers, recomputed from the figures.
TEST(SegmentPicture, ManySegmentsStayWithinTheBoundAndKeepExactExtremes) {
    constexpr std::uint64_t MAX = SegmentPicture::MAX_BINS;
    // Exactly full, one segment too many, and two larger counts that need repeated merging. With
    // 4096 bins at most, 4097 segments end in 2049 bins of 2, and 1000003 in 3907 bins of 256.
    for (const std::uint64_t count : {MAX, MAX + 1, 5 * MAX + 123, std::uint64_t{1000003}}) {
        SCOPED_TRACE(count);
        const std::vector<SegmentFigure> figures = scattered_figures(count, 512, 7);
        SegmentPicture picture(512, false);
        for (const SegmentFigure& f : figures) {
            picture.add(f);
        }
        const std::vector<SegmentBin>& bins = picture.bins();
        const std::uint64_t per = picture.segments_per_bin();
        EXPECT_LE(bins.size(), MAX);
        // Merging must go no further than needed, so more than half the bins stay in use. Up to
        // the bound, this and the check above leave exactly one bin per segment.
        EXPECT_GT(bins.size(), count > MAX ? MAX / 2 : count - 1);
        // A power of two has a single bit set, so clearing its lowest bit leaves zero.
        EXPECT_EQ(per & (per - 1), 0u);
        EXPECT_EQ(picture.segment_count(), count);
        for (std::size_t b = 0; b < bins.size(); ++b) {
            const std::uint64_t first = b * per;
            // The last bin may be partly filled: of 4097 segments in pairs, bin 2048 holds segment
            // 4096 alone.
            const std::uint64_t end = std::min(count, first + per);
            // Stops the test if there are more bins than the segments can fill, before the figures
            // are read past their end.
            ASSERT_LT(first, end);
            const SegmentBin& bin = bins[b];
            EXPECT_EQ(bin.segments, end - first);
            EXPECT_EQ(bin.first_offset, figures[first].offset);
            EXPECT_EQ(bin.end_offset, figures[end - 1].offset + figures[end - 1].length);
            // The starting values lie outside the figures' ranges, 7 to 8 and 0 to 1, so the first
            // segment replaces each of them.
            double lo = 10.0, hi = 0.0, sum = 0.0, p_lo = 2.0, p_hi = -1.0;
            for (std::uint64_t i = first; i < end; ++i) {
                lo = std::min(lo, figures[i].entropy);
                hi = std::max(hi, figures[i].entropy);
                sum += figures[i].entropy;
                p_lo = std::min(p_lo, figures[i].chi_square_probability);
                p_hi = std::max(p_hi, figures[i].chi_square_probability);
            }
            ASSERT_EQ(bin.min_entropy, lo) << "bin " << b;
            ASSERT_EQ(bin.max_entropy, hi) << "bin " << b;
            ASSERT_EQ(bin.min_probability, p_lo) << "bin " << b;
            ASSERT_EQ(bin.max_probability, p_hi) << "bin " << b;
            // Extremes are copied and must match exactly; a mean may round differently when its
            // sum is built up in another order.
            ASSERT_NEAR(bin.mean_entropy(), sum / static_cast<double>(end - first), 1e-12);
        }
        EXPECT_EQ(bins.back().end_offset, (count - 1) * 512 + 7);
    }
}

TEST(SegmentPicture, NotANumberIsLeftOutOfTheFigures) {
    SegmentPicture picture(1, true);
    picture.add({0, 1, NOT_A_NUMBER, NOT_A_NUMBER});
    // Read this reference only before the next add, which may move or merge the bins.
    const SegmentBin& alone = picture.bins()[0];
    // A smallest value above the largest marks a bin that has no known figure yet.
    EXPECT_GT(alone.min_entropy, alone.max_entropy);
    EXPECT_GT(alone.min_probability, alone.max_probability);
    EXPECT_TRUE(std::isnan(alone.mean_entropy()));

    // 4096 unknown segments, then known ones merged in with them.
    for (std::uint64_t i = 1; i < SegmentPicture::MAX_BINS; ++i) {
        picture.add({i, 1, NOT_A_NUMBER, NOT_A_NUMBER});
    }
    // This is segment 4097, one more than the bins can hold, so the unknown ones merge into pairs.
    // It opens a new last bin, which the next segment joins.
    picture.add({SegmentPicture::MAX_BINS, 1, 0.5, 0.25});
    picture.add({SegmentPicture::MAX_BINS + 1, 1, 0.75, 0.5});
    const SegmentBin& last = picture.bins().back();
    EXPECT_EQ(picture.segments_per_bin(), 2u);
    EXPECT_EQ(last.segments, 2u);
    EXPECT_EQ(last.min_entropy, 0.5);
    EXPECT_EQ(last.max_entropy, 0.75);
    EXPECT_EQ(last.mean_entropy(), 0.625);
    EXPECT_EQ(last.min_probability, 0.25);
    EXPECT_EQ(last.max_probability, 0.5);
    // Merging two unknown segments must leave their bin unknown rather than give it a mean of 0.
    EXPECT_TRUE(std::isnan(picture.bins().front().mean_entropy()));
}

// Every segment counts in the tails however its bin merges: beyond the
// suspect limits, and beyond the picture's scale; a NaN in neither.
TEST(SegmentPicture, CountsTheSegmentsInEachTail) {
    // 0.0001 and 0.9999 lie right on the suspect limits and must not count. 5e-5 and 0.99999 are
    // past those limits but still on the scale, so the scale counts are smaller.
    const double probabilities[] = {0.5,    0.0, 1e-13,       5e-5,         0.0001, 0.9999,
                                    0.9995, 1.0, 1.0 - 1e-13, NOT_A_NUMBER, 0.99999};
    SegmentPicture picture(1, false);
    for (int round = 0; round < 1000; ++round) {  // enough to merge the bins
        for (const double p : probabilities) {
            picture.add({picture.segment_count(), 1, 7.0, p});
        }
    }
    // Makes sure that bins did merge; otherwise the counts below would prove nothing about
    // merging. The 11000 segments are well over the 4096 bins.
    ASSERT_GT(picture.segments_per_bin(), 1u);
    const TailCounts& tails = picture.tails();
    EXPECT_EQ(tails.below_low_limit, 3000u);   // 0, 1e-13, 5e-5
    EXPECT_EQ(tails.above_high_limit, 3000u);  // 1, 1 - 1e-13, 0.99999
    EXPECT_EQ(tails.below_scale, 2000u);
    EXPECT_EQ(tails.above_scale, 2000u);
}

}  // namespace
}  // namespace rngscan
