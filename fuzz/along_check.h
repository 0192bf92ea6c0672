// What a scan finds along the input, checked as it is handed over: each
// segment of a segment map against the reference scan of its bytes as an
// input of its own, on whichever thread finishes it, and the order of the
// written records; optionally the test counts gathered beside the
// accumulators, as -e has them, against the reference counts.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "scan/reference.h"
#include "scan/scan_sink.h"
#include "scan/test_counts.h"
#include "scan/test_counts_reference.h"

namespace scan_fuzz {

// The offsets of the segments finished together, kept until they are written.
struct SegmentOffsets final : rngscan::SegmentRecords {
    std::vector<std::uint64_t> offsets;
    void clear() override { offsets.clear(); }
    bool empty() const override { return offsets.empty(); }
};

class AlongCheck final : public rngscan::ScanSink {
  public:
    // `segment_size` 0: no segment map, and no segment may be finished. The
    // reference scans of the segments are worked out as they are finished,
    // or given in `expected_segments` (in input order) by a caller that
    // checks several scans of the same input.
    AlongCheck(const std::uint8_t* data, std::uint64_t length, bool bit_mode,
               std::uint64_t segment_size, bool with_test_counts,
               const std::vector<rngscan::Accumulators>* expected_segments = nullptr)
        : data_(data),
          length_(length),
          bit_mode_(bit_mode),
          segment_size_(segment_size),
          with_test_counts_(with_test_counts),
          expected_segments_(expected_segments),
          finished_(segment_size != 0 ? (length + segment_size - 1) / segment_size : 0, false) {
        if (with_test_counts) {
            rngscan::reset_test_counts(tests_, 0, bit_mode);
        }
    }

    std::uint64_t segment_size() const override { return segment_size_; }
    bool doublings() const override { return false; }

    std::unique_ptr<rngscan::SegmentRecords> new_records() override {
        return std::make_unique<SegmentOffsets>();
    }

    void on_segments(rngscan::SegmentRecords& records, std::uint64_t offset,
                     std::span<rngscan::Accumulators> segments) override {
        for (rngscan::Accumulators& segment : segments) {
            finish_segment(static_cast<SegmentOffsets&>(records), offset, segment);
            offset += segment_size_;
        }
    }

    void on_records(const rngscan::SegmentRecords& records) override {
        for (const std::uint64_t offset : static_cast<const SegmentOffsets&>(records).offsets) {
            written_.push_back(offset);
        }
    }

    bool on_prefix(const rngscan::Accumulators& /*prefix*/, const rngscan::TestCounts* /*tests*/,
                   std::uint64_t bytes) override {
        report(bytes, "a prefix report, though none was due");
    }

    rngscan::TestCounts* whole_test_counts() override {
        return with_test_counts_ ? &tests_ : nullptr;
    }

    // After the walk: every segment written once, in input order, and the
    // test counts those of the whole input.
    void check() const {
        for (std::uint64_t i = 0; i < finished_.size(); ++i) {
            if (i >= written_.size() || written_[i] != i * segment_size_) {
                report(i * segment_size_, "not the next segment written");
            }
        }
        if (written_.size() != finished_.size()) {
            report(written_.back(), "written past the last segment");
        }
        if (with_test_counts_) {
            const ::testing::AssertionResult same = rngscan::same_test_counts(
                rngscan::reference::test_counts(data_, length_, bit_mode_), tests_);
            if (!same) {
                report(0, same.message());
            }
        }
    }

  private:
    void finish_segment(SegmentOffsets& records, std::uint64_t offset,
                        const rngscan::Accumulators& segment) {
        if (segment_size_ == 0 || offset % segment_size_ != 0 || offset >= length_) {
            report(offset, "finished at an offset that starts no segment");
        }
        {
            const std::lock_guard<std::mutex> held(lock_);
            if (finished_[offset / segment_size_]) {
                report(offset, "finished twice");
            }
            finished_[offset / segment_size_] = true;
        }
        const std::uint64_t length = std::min(segment_size_, length_ - offset);
        const ::testing::AssertionResult same = rngscan::same_accumulators(
            expected_segments_ != nullptr
                ? (*expected_segments_)[offset / segment_size_]
                : rngscan::reference::scan_input(data_ + offset, length, bit_mode_),
            segment);
        if (!same) {
            report(offset, same.message());
        }
        records.offsets.push_back(offset);
    }

    [[noreturn]] void report(std::uint64_t offset, const char* what) const {
        std::fprintf(stderr,
                     "along the input (%s mode, %llu bytes, segments of %llu%s), at %llu: %s\n",
                     bit_mode_ ? "bit" : "byte", static_cast<unsigned long long>(length_),
                     static_cast<unsigned long long>(segment_size_),
                     with_test_counts_ ? ", test counts" : "",
                     static_cast<unsigned long long>(offset), what);
        __builtin_trap();
    }

    const std::uint8_t* data_;
    std::uint64_t length_;
    bool bit_mode_;
    std::uint64_t segment_size_;
    bool with_test_counts_;
    const std::vector<rngscan::Accumulators>* expected_segments_;
    std::mutex lock_;
    std::vector<bool> finished_;
    std::vector<std::uint64_t> written_;
    rngscan::TestCounts tests_;
};

}  // namespace scan_fuzz
