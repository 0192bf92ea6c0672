// The -e members of the -j line on a hand-built evaluation: each test's
// result against the levels, null for what a test or figure lacks, and the
// verdict.
#include "report/json_evaluation.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace rngscan {
namespace {

// The tests fill an Evaluation by hand, let append_json_evaluation add its members to an open
// object, and compare the closed object with the full expected text. The first places p-values
// exactly on and just below the two levels, which fixes the comparisons as strict; the second
// leaves out whatever can be missing. NaN in a field is what must come out as null. Member order
// and number spelling are part of the comparison, so a change to either shows up here.
const double NaN = std::numeric_limits<double>::quiet_NaN();

// Statistic, expected value and score are the same for all tests built here, so their JSON differs
// only in name, p-value and result. The z_test lambda below repeats these constants and must
// change with them.
TestOutcome judged(const char* name, double p_value) {
    return TestOutcome{name, 0.25, 0.5, -1.5, ScoreKind::z, p_value, true, nullptr};
}

// The appended members bring no braces of their own, so the object is opened and closed here. The
// first member follows "{" directly and must get no comma.
std::string appended(const Evaluation& evaluation) {
    std::string out = "{";
    append_json_evaluation(out, evaluation);
    return out + "}";
}

TEST(JsonEvaluation, TestsAgainstTheLevelsAndTheVerdict) {
    Evaluation e{};
    e.tests.items[0] =
        TestOutcome{"chi-square", 0.5, 1.0, 0.5, ScoreKind::chi_square, 0.5, true, nullptr};
    // The same literal 2.5e-4 is used for suspect_level, so the two doubles are equal and only a
    // strict "below" lets this test pass.
    e.tests.items[1] = judged("mean", 2.5e-4);                // at the suspect level: passes
    e.tests.items[2] = judged("monte-carlo", 2.4e-4);         // below it
    e.tests.items[3] = judged("serial-correlation", 2.5e-7);  // at the fail level: suspect
    e.tests.items[4] = judged("bit-0", 1e-300);
    e.tests.items[5] =
        TestOutcome{"bit-1", NaN, 0.5, NaN, ScoreKind::z, NaN, false, "not enough data"};
    // The last true makes the tail "upper". Its p-value of 0.125 is far above both levels, so it
    // passes and is not flagged.
    e.tests.items[6] =
        TestOutcome{"rank-128", 3.0, 0.85, 3.0, ScoreKind::deficiency, 0.125, true, nullptr, true};
    e.tests.count = 7;
    // Indices of monte-carlo, serial-correlation and bit-0, the three p-values below the suspect
    // level. The output turns them into names in this order.
    e.flagged = {2, 3, 4};
    e.flagged_count = 3;
    // The 0.5 bits are deliberately not -log2(0.75), about 0.415: the figure must be copied from
    // the field, not worked out again from the bound.
    e.min_entropy = MinEntropy{1, 0.625, 0.75, 0.5, 8.0, true, nullptr};
    e.judged_count = 6;
    // Set directly, not as 1e-6 / 6, so that a p-value can equal the level exactly and the level
    // prints in few digits.
    e.fail_level = 2.5e-7;
    e.suspect_level = 2.5e-4;
    e.verdict = Verdict::fail;
    // The p-value is passed as text so that its spelling is checked too: 2.5e-4 is written
    // 0.00025, but 2.5e-7 becomes 2.5e-07.
    const auto z_test = [](const std::string& name, const std::string& p_value,
                           const std::string& result) {
        return "{\"name\":\"" + name +
               "\",\"statistic\":0.25,\"expected\":0.5,\"score_kind\":\"z\",\"score\":-1.5,"
               "\"p_value\":" +
               p_value + ",\"result\":\"" + result + "\",\"reason\":null,\"tail\":\"both\"}";
    };
    const std::string tests =
        "{\"name\":\"chi-square\",\"statistic\":0.5,\"expected\":1,\"score_kind\":\"chi-square\","
        "\"score\":0.5,\"p_value\":0.5,\"result\":\"pass\",\"reason\":null,\"tail\":\"both\"}," +
        z_test("mean", "0.00025", "pass") + "," + z_test("monte-carlo", "0.00024", "suspect") +
        "," + z_test("serial-correlation", "2.5e-07", "suspect") + "," +
        z_test("bit-0", "1e-300", "fail") +
        ",{\"name\":\"bit-1\",\"statistic\":null,\"expected\":0.5,\"score_kind\":\"z\","
        "\"score\":null,\"p_value\":null,\"result\":\"not_judged\","
        "\"reason\":\"not enough data\",\"tail\":\"both\"},"
        "{\"name\":\"rank-128\",\"statistic\":3,\"expected\":0.85,\"score_kind\":\"deficiency\","
        "\"score\":3,\"p_value\":0.125,\"result\":\"pass\",\"reason\":null,\"tail\":\"upper\"}";
    EXPECT_EQ(appended(e),
              "{\"tests\":[" + tests +
                  "],\"min_entropy\":{\"bits_per_sample\":0.5,\"max_bits\":8,"
                  "\"most_common_value\":1,\"most_common_share\":0.625,"
                  "\"upper_bound\":0.75,\"reason\":null},"
                  "\"levels\":{\"judged_tests\":6,\"fail_below\":2.5e-07,"
                  "\"suspect_below\":0.00025},"
                  "\"verdict\":\"FAIL\","
                  "\"flagged_tests\":[\"monte-carlo\",\"serial-correlation\",\"bit-0\"]}");
}

// No test judged, no samples: the levels and the figure have no numbers.
TEST(JsonEvaluation, TooLittleDataLeavesLevelsAndFigureNull) {
    Evaluation e{};
    e.tests.items[0] = TestOutcome{"serial-correlation", NaN, NaN,   NaN,
                                   ScoreKind::z,         NaN, false, "all values equal"};
    e.tests.count = 1;
    // The maximum of 1 bit per sample is known without any samples, so max_bits stays a number
    // while the other figures, and the value -1, become null.
    e.min_entropy = MinEntropy{-1, NaN, NaN, NaN, 1.0, false, "not enough data"};
    e.judged_count = 0;
    e.fail_level = NaN;
    e.suspect_level = NaN;
    e.verdict = Verdict::too_little_data;
    // With nothing flagged the list is an empty array, not null, and judged_tests is the number 0.
    EXPECT_EQ(appended(e),
              "{\"tests\":[{\"name\":\"serial-correlation\",\"statistic\":null,\"expected\":null,"
              "\"score_kind\":\"z\",\"score\":null,\"p_value\":null,\"result\":\"not_judged\","
              "\"reason\":\"all values equal\",\"tail\":\"both\"}],"
              "\"min_entropy\":{\"bits_per_sample\":null,\"max_bits\":1,"
              "\"most_common_value\":null,\"most_common_share\":null,\"upper_bound\":null,"
              "\"reason\":\"not enough data\"},"
              "\"levels\":{\"judged_tests\":0,\"fail_below\":null,\"suspect_below\":null},"
              "\"verdict\":\"TOO LITTLE DATA\",\"flagged_tests\":[]}");
}

}  // namespace
}  // namespace rngscan
