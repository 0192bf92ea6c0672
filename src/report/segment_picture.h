// The figures of the segment map, kept for the picture in bounded memory
// however many segments the input has: consecutive segments share a bin,
// and the bins merge in pairs whenever they are all in use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace rngscan {

// What a finished segment shows in a picture.
struct SegmentFigure {
    std::uint64_t offset;
    std::uint64_t length;
    double entropy;
    double chi_square_probability;
};

// What the picture draws of a run of consecutive segments. NaN figures are
// left out of the extremes and the mean; a bin with none keeps min > max.
struct SegmentBin {
    std::uint64_t first_offset;
    std::uint64_t end_offset;  // one past the last byte of its last segment
    std::uint64_t segments;
    double min_entropy;
    double max_entropy;
    double entropy_sum;
    std::uint64_t entropy_count;  // segments whose entropy is not NaN
    double min_probability;
    double max_probability;

    double mean_entropy() const;  // NaN when entropy_count is 0
};

// How many segments have a chi-square probability in each tail: beyond the
// limits the report calls suspect, and beyond the picture's scale.
struct TailCounts {
    // The probabilities outside these are the segments the report calls suspect.
    static constexpr double LOW_LIMIT = 0.0001;
    static constexpr double HIGH_LIMIT = 0.9999;
    // The picture's probability scale ends this far from 0 and from 1.
    static constexpr int SCALE_DECADES = 12;
    static constexpr double SCALE_FLOOR = 1e-12;

    std::uint64_t below_low_limit = 0;
    std::uint64_t above_high_limit = 0;
    std::uint64_t below_scale = 0;
    std::uint64_t above_scale = 0;
};

class SegmentPicture {
  public:
    // A few bins per pixel of the widest picture; 4096 bins take some 300 KiB.
    static constexpr std::size_t MAX_BINS = 4096;

    SegmentPicture(std::uint64_t segment_size, bool bit_mode);

    // Called in input order, once per segment (the last may be shorter).
    void add(const SegmentFigure& figure);

    std::uint64_t segment_size() const { return segment_size_; }
    bool bit_mode() const { return bit_mode_; }
    std::uint64_t segment_count() const { return segment_count_; }
    // Every bin but the last holds this many segments, a power of two.
    std::uint64_t segments_per_bin() const { return segments_per_bin_; }
    const std::vector<SegmentBin>& bins() const { return bins_; }
    // The last segment's length, 0 before the first.
    std::uint64_t last_length() const { return last_length_; }
    const TailCounts& tails() const { return tails_; }

  private:
    void merge_pairs();

    std::uint64_t segment_size_;
    bool bit_mode_;
    std::uint64_t segment_count_ = 0;
    std::uint64_t segments_per_bin_ = 1;
    std::uint64_t last_length_ = 0;
    TailCounts tails_;
    std::vector<SegmentBin> bins_;
};

}  // namespace rngscan
