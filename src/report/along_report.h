// What rngscan writes along the input, while the scan goes on: the segment
// map's records, the reports at every doubling (-p) and the reports asked
// for by a signal; and the figures the picture draws of them.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/accumulators.h"
#include "report/doubling_svg.h"
#include "report/progress_line.h"
#include "report/report_format.h"
#include "report/segment_picture.h"
#include "scan/scan_sink.h"
#include "stats/probability_memo.h"
#include "stats/segment_statistics.h"
#include "stats/statistics.h"

namespace rngscan {

// The segment map's records of segments finished together: the lines, and
// the figures for the picture.
struct SegmentLines final : SegmentRecords {
    std::string text;
    std::vector<SegmentFigure> figures;

    void clear() override {
        text.clear();
        figures.clear();
    }
    bool empty() const override { return text.empty() && figures.empty(); }
};

// The scan's sink for what is written while it runs. Whatever it writes on
// the progress line's terminal erases the line first (none when `progress`
// is null); written elsewhere, it leaves the line showing. The bytes scanned
// go on to the line.
class AlongReport final : public ScanSink {
  public:
    AlongReport(const ReportFormat& options, const char* input_name, ProgressLine* progress);

    std::uint64_t segment_size() const override { return options_.segment_size; }
    bool doublings() const override { return options_.doublings; }
    TestCounts* whole_test_counts() override { return tests_.get(); }
    std::unique_ptr<SegmentRecords> new_records() override;
    void on_segments(SegmentRecords& records, std::uint64_t offset,
                     std::span<Accumulators> segments) override;
    void on_records(const SegmentRecords& records) override;
    bool on_prefix(const Accumulators& prefix, const TestCounts* tests,
                   std::uint64_t bytes) override;
    void on_bytes(std::uint64_t bytes) override;

    const ReportFormat& format() const { return options_; }
    // The file named on the command line; null for standard input.
    const char* input_name() const { return input_name_; }
    // The report of the whole input, `bytes` long, after the scan: with what
    // goes before it in the chosen form (the line saying where the input was
    // interrupted, or the one naming the bytes of the last report of -p).
    // False when the report is already written: -p wrote it at a doubling
    // that was the input's end.
    bool begin_final_report(std::uint64_t bytes, bool interrupted);
    // Whether the CSV report still needs its header record.
    bool csv_header_due() const { return !csv_header_written_; }
    // With -p -e: the scan ended at a doubling whose verdict is FAIL; its
    // report, written there, is the run's last.
    bool failed_at_doubling() const { return failed_at_doubling_; }

    // What the picture of -g draws: the segments, or the reports at the
    // doublings (the last one after the scan, by add_doubling_figure).
    const SegmentPicture& segment_picture() const { return segment_picture_; }
    const std::vector<DoublingFigure>& doubling_figures() const { return doubling_figures_; }
    void add_doubling_figure(std::uint64_t bytes, const Results& results);

  private:
    // The segment map's header, once the first bytes are in (or the final
    // report of an empty input is due).
    void write_header_once();
    void write_segment(SegmentLines& lines, std::uint64_t offset, std::uint64_t samples,
                       Results& results) const;
    void write_prefix_report(const Accumulators& prefix, const TestCounts* tests,
                             std::uint64_t bytes);

    const ReportFormat& options_;
    const char* input_name_;
    ProgressLine* progress_;
    // The segments' probability shows in text and JSON records, and in the picture.
    bool segment_probability_;
    bool wrote_anything_ = false;
    bool header_written_ = false;
    bool csv_header_written_ = false;
    std::optional<std::uint64_t> last_doubling_report_;
    bool failed_at_doubling_ = false;
    // With -e: the whole input's test counts, put together by the scan.
    std::unique_ptr<TestCounts> tests_;
    // Every segment but the last has segment_size bytes: its statistics
    // come from tables made for that length.
    std::unique_ptr<const SegmentStatistics> segment_statistics_;
    std::unique_ptr<const ProbabilityMemo> segment_probabilities_;  // byte mode
    SegmentPicture segment_picture_;
    std::vector<DoublingFigure> doubling_figures_;
};

}  // namespace rngscan
