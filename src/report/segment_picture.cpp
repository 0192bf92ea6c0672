#include "report/segment_picture.h"

#include <cmath>
#include <limits>

namespace rngscan {

namespace {

constexpr double INF = std::numeric_limits<double>::infinity();

static_assert(SegmentPicture::MAX_BINS % 2 == 0, "bins merge in pairs");

// fmin and fmax pass over a NaN operand, so NaN figures never reach the extremes.
void absorb(SegmentBin& bin, const SegmentBin& next) {
    bin.end_offset = next.end_offset;
    bin.segments += next.segments;
    bin.min_entropy = std::fmin(bin.min_entropy, next.min_entropy);
    bin.max_entropy = std::fmax(bin.max_entropy, next.max_entropy);
    bin.entropy_sum += next.entropy_sum;
    bin.entropy_count += next.entropy_count;
    bin.min_probability = std::fmin(bin.min_probability, next.min_probability);
    bin.max_probability = std::fmax(bin.max_probability, next.max_probability);
}

SegmentBin bin_of(const SegmentFigure& figure) {
    const bool entropy_known = !std::isnan(figure.entropy);
    return SegmentBin{figure.offset,
                      figure.offset + figure.length,
                      1,
                      std::fmin(INF, figure.entropy),
                      std::fmax(-INF, figure.entropy),
                      entropy_known ? figure.entropy : 0.0,
                      entropy_known ? std::uint64_t{1} : std::uint64_t{0},
                      std::fmin(INF, figure.chi_square_probability),
                      std::fmax(-INF, figure.chi_square_probability)};
}

}  // namespace

double SegmentBin::mean_entropy() const {
    if (entropy_count == 0) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    return entropy_sum / static_cast<double>(entropy_count);
}

SegmentPicture::SegmentPicture(std::uint64_t segment_size, bool bit_mode)
    : segment_size_(segment_size), bit_mode_(bit_mode) {
    bins_.reserve(MAX_BINS);
}

// A merge costs MAX_BINS steps and comes once every MAX_BINS / 2 new bins,
// whose segments double each time: constant work per segment on average.
void SegmentPicture::add(const SegmentFigure& figure) {
    ++segment_count_;
    last_length_ = figure.length;
    // A NaN probability is in no tail.
    const double p = figure.chi_square_probability;
    tails_.below_low_limit += p < TailCounts::LOW_LIMIT;
    tails_.above_high_limit += p > TailCounts::HIGH_LIMIT;
    tails_.below_scale += p < TailCounts::SCALE_FLOOR;
    tails_.above_scale += p > 1.0 - TailCounts::SCALE_FLOOR;
    if (!bins_.empty() && bins_.back().segments < segments_per_bin_) {
        absorb(bins_.back(), bin_of(figure));
        return;
    }
    if (bins_.size() == MAX_BINS) {
        merge_pairs();
    }
    bins_.push_back(bin_of(figure));
}

// Called with every bin full, so the merged bins are full too.
void SegmentPicture::merge_pairs() {
    const std::size_t half = bins_.size() / 2;
    for (std::size_t i = 0; i < half; ++i) {
        SegmentBin merged = bins_[2 * i];
        absorb(merged, bins_[2 * i + 1]);
        bins_[i] = merged;
    }
    bins_.resize(half);
    segments_per_bin_ *= 2;
}

}  // namespace rngscan
