/*
 * Ends a run: write_final_report completes the statistics, judges them if asked and prints them in
 * the chosen form, and write_picture then draws from the same accumulators and from the
 * FinalReport it was given. The order matters, since compute_statistics completes acc in place and
 * the picture of the doublings dereferences report.results.
 */
#include "report/final_report.h"

#include "report/doubling_svg.h"
#include "report/evaluation_report.h"
#include "report/histogram_svg.h"
#include "report/json_report.h"
#include "report/report.h"
#include "report/segment_svg.h"
#include "report/svg_pictures.h"
#include "stats/chi_square_probability.h"

namespace rngscan {

FinalReport write_final_report(AlongReport& along, Accumulators& acc, const char* input_name,
                               bool interrupted) {
    const ReportFormat& format = along.format();
    FinalReport report;
    // In bit mode a sample is one bit, so 8000 samples make 1000 bytes.
    report.bytes = acc.total_samples / (format.bit_mode ? 8 : 1);
    // Built in place: a temporary would put the record on the stack, which
    // must fit a 16 KiB limit.
    report.results.reset(new Results(compute_statistics(acc, format.bit_mode)));
    Results& results = *report.results;
    results.chi_square_probability =
        compute_chi_square_probability(results.chi_square, format.bit_mode);
    // With -e the tests run on the same totals.
    std::unique_ptr<Evaluation> evaluation;
    if (format.evaluate) {
        evaluation.reset(
            new Evaluation(evaluate(acc, results, format.bit_mode, along.whole_test_counts())));
        // The report of the doubling that failed was the last one written.
        report.verdict = along.failed_at_doubling() ? Verdict::fail : evaluation->verdict;
    }
    // Statistics and verdict are already in the report at this point, so the caller gets them even
    // when nothing more is printed.
    if (!along.begin_final_report(report.bytes, interrupted)) {
        return report;
    }
    if (format.json_output) {
        print_json_report(results, acc, format, input_name, evaluation.get());
        return report;
    }
    print_report(results, acc, format, along.csv_header_due());
    if (evaluation) {
        print_evaluation(*evaluation, format);
    }
    return report;
}

bool write_picture(AlongReport& along, const Accumulators& acc, const FinalReport& report,
                   PictureFile& file) {
    const ReportFormat& format = along.format();
    if (format.segment_size != 0) {
        return file.put_in_place(
            segment_svg(along.segment_picture(), picture_input_name(along.input_name())));
    }
    if (format.doublings) {
        // The whole input's figure joins those of the doublings before they are drawn. After a
        // failed doubling it is left out, as that doubling's report was the run's last.
        if (!along.failed_at_doubling()) {
            along.add_doubling_figure(report.bytes, *report.results);
        }
        return file.put_in_place(doubling_svg(along.doubling_figures(), format.bit_mode,
                                              picture_input_name(along.input_name())));
    }
    return file.put_in_place(
        histogram_svg(acc, format.bit_mode, picture_input_name(along.input_name())));
}

}  // namespace rngscan
