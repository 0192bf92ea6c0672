#include "report/along_report.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <string>

#include "report/evaluation_report.h"
#include "report/json_report.h"
#include "report/report.h"
#include "report/segment_report.h"
#include "scan/kernels/kernel_set.h"
#include "stats/chi_square_probability.h"
#include "stats/verdict.h"

namespace rngscan {

namespace {

// %llu expects an unsigned long long; the byte counts are unsigned 64-bit.
unsigned long long as_ull(std::uint64_t bytes) {
    return static_cast<unsigned long long>(bytes);
}

// Written by length and not as a format, so a % in the text stays as it is.
void write_text(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
}

// The statistics of one input (a segment, a prefix), as the whole report
// computes them. Completes `acc`.
Results results_of(Accumulators& acc, bool bit_mode, bool with_probability) {
    Results results = compute_statistics(acc, bit_mode);
    if (with_probability) {
        results.chi_square_probability =
            compute_chi_square_probability(results.chi_square, bit_mode);
    }
    return results;
}

}  // namespace

AlongReport::AlongReport(const ReportFormat& options, const char* input_name,
                         ProgressLine* progress)
    : options_(options),
      input_name_(input_name),
      progress_(progress),
      segment_probability_(!options.csv_output || options.picture_path != nullptr),
      segment_picture_(options.segment_size, options.bit_mode) {
    if (options.evaluate) {
        tests_ = std::make_unique<TestCounts>();
        reset_test_counts(*tests_, 0, options.bit_mode);
    }
    if (options.segment_size != 0) {
        segment_statistics_ = std::make_unique<const SegmentStatistics>(
            options.segment_size * (options.bit_mode ? 8 : 1), options.bit_mode,
            chosen_kernels().statistics);
        if (!options.bit_mode && segment_probability_) {
            segment_probabilities_ = std::make_unique<const ProbabilityMemo>(options.segment_size);
        }
    }
}

// Not before the scan: an input that fails at its first read gets no map.
void AlongReport::write_header_once() {
    if (options_.segment_size == 0 || header_written_) {
        return;
    }
    header_written_ = true;
    const ProgressPause pause(progress_, PausedFor::standard_output);
    write_text(segment_header(options_));
    wrote_anything_ = true;
}

std::unique_ptr<SegmentRecords> AlongReport::new_records() {
    return std::make_unique<SegmentLines>();
}

void AlongReport::on_bytes(std::uint64_t bytes) {
    if (bytes > 0) {
        write_header_once();
    }
    if (progress_ != nullptr) {
        progress_->on_bytes(bytes);
    }
}

void AlongReport::on_segments(SegmentRecords& records, std::uint64_t offset,
                              std::span<Accumulators> segments) {
    auto& lines = static_cast<SegmentLines&>(records);
    // The statistics of the segments side by side: on the heap, since each
    // Results is kilobytes and workers' stacks are small.
    thread_local std::unique_ptr<Results[]> results(new Results[SEGMENTS_AT_ONCE]);
    std::array<Accumulators*, SEGMENTS_AT_ONCE> inputs{};
    for (std::size_t first = 0; first < segments.size(); first += SEGMENTS_AT_ONCE) {
        const std::size_t n = std::min(SEGMENTS_AT_ONCE, segments.size() - first);
        for (std::size_t k = 0; k < n; ++k) {
            inputs[k] = &segments[first + k];
        }
        segment_statistics_->compute_many(inputs.data(), n, results.get());
        for (std::size_t k = 0; k < n; ++k) {
            write_segment(lines, offset, inputs[k]->total_samples, results[k]);
            offset += options_.segment_size;
        }
    }
}

// One segment's record, and its figure for the picture.
void AlongReport::write_segment(SegmentLines& lines, std::uint64_t offset, std::uint64_t samples,
                                Results& results) const {
    const std::uint64_t length = samples / (options_.bit_mode ? 8 : 1);
    if (segment_probabilities_) {
        results.chi_square_probability = segment_probabilities_->probability(results.chi_square);
    } else if (segment_probability_) {
        results.chi_square_probability =
            compute_chi_square_probability(results.chi_square, options_.bit_mode);
    }
    append_segment_record(lines.text, offset, length, results, options_);
    if (options_.picture_path != nullptr) {
        lines.figures.push_back(
            SegmentFigure{offset, length, results.entropy, results.chi_square_probability});
    }
}

void AlongReport::on_records(const SegmentRecords& records) {
    const auto& lines = static_cast<const SegmentLines&>(records);
    write_header_once();
    const ProgressPause pause(progress_, PausedFor::standard_output);
    write_text(lines.text);
    std::fflush(stdout);
    for (const SegmentFigure& figure : lines.figures) {
        segment_picture_.add(figure);
    }
}

bool AlongReport::on_prefix(const Accumulators& prefix, const TestCounts* tests,
                            std::uint64_t bytes) {
    write_header_once();
    const ProgressPause pause(progress_, PausedFor::standard_output);
    write_prefix_report(prefix, tests, bytes);
    std::fflush(stdout);
    return !failed_at_doubling_;
}

// An interim report: in text form under a line naming its bytes, in CSV form
// its records (the header record only once), in JSON form its line; with -e
// its tests and verdict. A doubling whose verdict is FAIL ends the scan, as
// a battery stops at its first failure.
void AlongReport::write_prefix_report(const Accumulators& prefix, const TestCounts* tests,
                                      std::uint64_t bytes) {
    // Copies: the statistics complete the accumulators, and the scan goes on
    // from the prefix's.
    const auto acc = std::make_unique<Accumulators>(prefix);
    const auto results = std::make_unique<Results>(results_of(*acc, options_.bit_mode, true));
    const bool at_doubling =
        options_.doublings && bytes >= DOUBLING_START && (bytes & (bytes - 1)) == 0;
    if (at_doubling) {
        last_doubling_report_ = bytes;
        add_doubling_figure(bytes, *results);
    }
    std::unique_ptr<Evaluation> evaluation;
    if (options_.evaluate) {
        evaluation =
            std::make_unique<Evaluation>(evaluate(*acc, *results, options_.bit_mode, tests));
    }
    if (options_.json_output) {
        print_json_report(*results, *acc, options_, input_name_, evaluation.get());
    } else {
        if (options_.csv_output) {
            print_report(*results, *acc, options_, csv_header_due());
            csv_header_written_ = true;
        } else {
            std::printf("%sReport after %llu bytes:\n\n", wrote_anything_ ? "\n" : "",
                        as_ull(bytes));
            print_report(*results, *acc, options_);
        }
        if (evaluation) {
            print_evaluation(*evaluation, options_);
        }
    }
    wrote_anything_ = true;
    if (at_doubling && evaluation && evaluation->verdict == Verdict::fail) {
        failed_at_doubling_ = true;
    }
}

void AlongReport::add_doubling_figure(std::uint64_t bytes, const Results& results) {
    // A size equal to the last one is skipped, so adding the final report's figure after a
    // doubling at the input's end does not draw that point twice.
    if (options_.picture_path != nullptr &&
        (doubling_figures_.empty() || doubling_figures_.back().bytes != bytes)) {
        doubling_figures_.push_back(DoublingFigure{bytes, results});
    }
}

bool AlongReport::begin_final_report(std::uint64_t bytes, bool interrupted) {
    write_header_once();  // an empty input's map is the header alone
    if (failed_at_doubling_ ||
        (options_.doublings && !interrupted && last_doubling_report_ == bytes)) {
        return false;
    }
    if (!options_.json_output && !options_.csv_output) {
        const char* gap = wrote_anything_ ? "\n" : "";
        if (interrupted) {
            std::printf("%sInput interrupted after %llu bytes.\n\n", gap, as_ull(bytes));
        } else if (options_.doublings) {
            std::printf("%sReport after %llu bytes:\n\n", gap, as_ull(bytes));
        } else if (wrote_anything_) {
            std::printf("\n");
        }
    }
    return true;
}

}  // namespace rngscan
