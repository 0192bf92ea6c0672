// SegmentStatistics against compute_statistics: every result and the completed
// totals the same to the bit, over scanned and made-up accumulators of each
// length, tabled or not, one at a time and in groups.
#include "stats/segment_statistics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "core/accumulators.h"
#include "scan/kernels/kernel_sweep.h"
#include "scan/reference.h"
#include "stats/statistics.h"
#include "support/test_data.h"

namespace rngscan {
namespace {

std::string hex(double x) {
    char text[48];
    std::snprintf(text, sizeof text, "%a (bits %016llx)", x,
                  static_cast<unsigned long long>(std::bit_cast<std::uint64_t>(x)));
    return text;
}

// Bit for bit, so that NaNs compare by their bits (sign included) and 0 and -0 differ.
::testing::AssertionResult same_results(const Results& expected, const Results& actual) {
    struct Field {
        const char* name;
        double Results::*member;
    };
    constexpr Field FIELDS[] = {
        {"serial_correlation", &Results::serial_correlation},
        {"chi_square", &Results::chi_square},
        {"data_sum", &Results::data_sum},
        {"entropy", &Results::entropy},
        {"monte_carlo_pi", &Results::monte_carlo_pi},
        {"mean", &Results::mean},
        {"chi_square_probability", &Results::chi_square_probability},
    };
    for (const Field& f : FIELDS) {
        const double e = expected.*f.member;
        const double a = actual.*f.member;
        if (std::bit_cast<std::uint64_t>(e) != std::bit_cast<std::uint64_t>(a)) {
            return ::testing::AssertionFailure()
                   << f.name << ": expected " << hex(e) << ", got " << hex(a);
        }
    }
    for (int v = 0; v < 256; ++v) {
        const double e = expected.probabilities[v];
        const double a = actual.probabilities[v];
        if (std::bit_cast<std::uint64_t>(e) != std::bit_cast<std::uint64_t>(a)) {
            return ::testing::AssertionFailure()
                   << "probabilities[" << v << "]: expected " << hex(e) << ", got " << hex(a);
        }
    }
    return ::testing::AssertionSuccess();
}

// Both ways on copies of `acc`: the same results and the same completed totals.
::testing::AssertionResult agrees(const SegmentStatistics& segments, const Accumulators& acc,
                                  bool bit_mode) {
    Accumulators expected_acc = acc;
    Accumulators actual_acc = acc;
    const Results expected = compute_statistics(expected_acc, bit_mode);
    const Results actual = segments.compute(actual_acc);
    ::testing::AssertionResult results = same_results(expected, actual);
    if (!results) {
        return results;
    }
    ::testing::AssertionResult totals = same_accumulators(expected_acc, actual_acc);
    if (!totals) {
        return totals;
    }
    // In bit mode only the bit kernels' counts[1] counts; compare the completed counts[0] too.
    if (expected_acc.counts[0] != actual_acc.counts[0]) {
        return ::testing::AssertionFailure() << "completed counts[0] differ";
    }
    return ::testing::AssertionSuccess();
}

// Sets the fields that follow from the counts in byte mode, and serial and
// Monte Carlo fields that a scan of so many bytes could leave.
void fill_byte_totals(Accumulators& acc, std::mt19937_64& rng) {
    std::vector<std::uint32_t> seen;
    for (std::uint32_t v = 0; v < 256; ++v) {
        const Total c = acc.counts[v];
        acc.sum += c * v;
        acc.sum_squares += c * (v * v);
        if (c != 0) {
            seen.push_back(v);
        }
    }
    acc.sum_products = acc.sum_squares - Total{rng()} % (acc.sum_squares + 1);
    acc.first_sample = static_cast<std::int32_t>(seen[rng() % seen.size()]);
    acc.last_sample = seen[rng() % seen.size()];
    acc.mc_points = static_cast<std::int64_t>(acc.total_samples / MC_GROUP_SIZE);
    acc.mc_inside =
        static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(acc.mc_points + 1));
    acc.mc_fill = static_cast<std::int32_t>(acc.total_samples % MC_GROUP_SIZE);
    for (int j = 0; j < acc.mc_fill; ++j) {
        acc.mc_group[j] = static_cast<std::uint32_t>(rng() % 256);
    }
}

// n byte samples over a random number of values, split at random cut points:
// counts from 0 to n, most values unseen when few are drawn.
Accumulators random_byte_counts(std::uint64_t n, std::mt19937_64& rng) {
    Accumulators acc{};
    acc.total_samples = n;
    const int values = 1 + static_cast<int>(rng() % (rng() % 2 ? 256 : 8));
    std::vector<std::uint64_t> cuts{0, n};
    for (int i = 1; i < values; ++i) {
        cuts.push_back(rng() % (n + 1));
    }
    std::sort(cuts.begin(), cuts.end());
    std::vector<int> order(256);
    for (int v = 0; v < 256; ++v) {
        order[v] = v;
    }
    std::shuffle(order.begin(), order.end(), rng);
    for (int i = 0; i < values; ++i) {
        acc.counts[order[i]] = cuts[i + 1] - cuts[i];
    }
    if (std::all_of(acc.counts.begin(), acc.counts.end(), [](std::uint64_t c) { return c == 0; })) {
        acc.counts[order[0]] = n;
    }
    fill_byte_totals(acc, rng);
    return acc;
}

// `ones` one bits among n samples, as the bit kernels leave them (counts[0] unset).
Accumulators bit_counts_of(std::uint64_t n, std::uint64_t ones, std::mt19937_64& rng) {
    Accumulators acc{};
    acc.total_samples = n;
    acc.counts[1] = ones;
    acc.sum = ones;
    acc.sum_squares = ones;
    acc.sum_products = ones - rng() % (ones + 1);
    acc.first_sample = ones == n ? 1 : (ones == 0 ? 0 : static_cast<std::int32_t>(rng() % 2));
    acc.last_sample = ones == n ? 1 : (ones == 0 ? 0 : static_cast<std::uint32_t>(rng() % 2));
    acc.mc_points = static_cast<std::int64_t>(n / 8 / MC_GROUP_SIZE);
    acc.mc_inside =
        static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(acc.mc_points + 1));
    return acc;
}

// Every sample one value, or two values in a few proportions.
Accumulators byte_values(std::uint64_t n, std::uint32_t value, std::uint64_t count_of_value,
                         std::uint32_t other, std::mt19937_64& rng) {
    Accumulators acc{};
    acc.total_samples = n;
    acc.counts[value] = count_of_value;
    acc.counts[other] += n - count_of_value;
    fill_byte_totals(acc, rng);
    return acc;
}

// The statistics kernels of every set the kernel tests run, each named.
struct NamedSum {
    const char* name;
    const StatisticsKernels& sum;
};

std::vector<NamedSum> entropy_sums() {
    std::vector<NamedSum> sums;
    for (const KernelSet* set : testing_support::kernel_sets_under_test()) {
        sums.push_back({set->name, set->statistics});
    }
    return sums;
}

struct LengthCase {
    std::uint64_t samples;
    bool bit_mode;
};

// Tabled lengths, and one just above the table.
constexpr LengthCase LENGTHS[] = {
    {64, false},  {1000, false}, {1024, false}, {65536, false}, {65537, false}, {64, true},
    {1000, true}, {1024, true},  {8192, true},  {65536, true},  {65537, true},
};

std::string name_of(const LengthCase& c) {
    return std::to_string(c.samples) + (c.bit_mode ? " bits" : " bytes");
}

TEST(SegmentStatistics, MadeUpCountsOfEachLength) {
    std::mt19937_64 rng(2024);
    for (const NamedSum& form : entropy_sums()) {
        for (const LengthCase& c : LENGTHS) {
            SCOPED_TRACE(name_of(c) + ", " + form.name);
            const SegmentStatistics segments(c.samples, c.bit_mode, form.sum);
            for (int i = 0; i < 400; ++i) {
                const Accumulators acc =
                    c.bit_mode ? bit_counts_of(c.samples, rng() % (c.samples + 1), rng)
                               : random_byte_counts(c.samples, rng);
                ASSERT_TRUE(agrees(segments, acc, c.bit_mode)) << "accumulators " << i;
            }
        }
    }
}

TEST(SegmentStatistics, ScannedSegmentsOfEachLength) {
    std::uint64_t seed = 1;
    for (const NamedSum& form : entropy_sums()) {
        for (const LengthCase& c : LENGTHS) {
            if (c.bit_mode && c.samples % 8 != 0) {
                continue;
            }
            SCOPED_TRACE(name_of(c) + ", " + form.name);
            const SegmentStatistics segments(c.samples, c.bit_mode, form.sum);
            const std::size_t bytes = c.bit_mode ? c.samples / 8 : c.samples;
            for (int i = 0; i < 20; ++i) {
                const std::vector<std::uint8_t> data = testing_support::random_bytes(bytes, seed++);
                ASSERT_TRUE(agrees(segments, reference::scan_input(data.data(), bytes, c.bit_mode),
                                   c.bit_mode))
                    << "random segment " << i;
            }
            for (const testing_support::NamedContent& kind :
                 testing_support::content_kinds(bytes)) {
                ASSERT_TRUE(agrees(segments,
                                   reference::scan_input(kind.bytes.data(), bytes, c.bit_mode),
                                   c.bit_mode))
                    << kind.name;
            }
        }
    }
}

// One value (no serial correlation, zero entropy) and two values, at the ends
// of the byte range and in proportions from one sample to half.
TEST(SegmentStatistics, OneAndTwoValues) {
    std::mt19937_64 rng(7);
    for (const NamedSum& form : entropy_sums()) {
        for (const LengthCase& c : LENGTHS) {
            SCOPED_TRACE(name_of(c) + ", " + form.name);
            const SegmentStatistics segments(c.samples, c.bit_mode, form.sum);
            const std::uint64_t n = c.samples;
            for (const std::uint64_t ones : {std::uint64_t{0}, n, std::uint64_t{1}, n - 1, n / 2}) {
                if (c.bit_mode) {
                    EXPECT_TRUE(agrees(segments, bit_counts_of(n, ones, rng), true))
                        << ones << " ones";
                    continue;
                }
                struct Pair {
                    std::uint32_t value, other;
                };
                for (const Pair pair : {Pair{0, 255}, Pair{77, 78}, Pair{255, 0}, Pair{3, 200}}) {
                    EXPECT_TRUE(
                        agrees(segments, byte_values(n, pair.value, ones, pair.other, rng), false))
                        << ones << " of " << pair.value << ", the rest " << pair.other;
                }
            }
        }
    }
}

// Another length than the table's, no samples, and a count no scan of the
// length could leave: all go to compute_statistics, which they must match.
TEST(SegmentStatistics, OtherInputsFallBack) {
    std::mt19937_64 rng(11);
    for (const NamedSum& form : entropy_sums()) {
        for (const bool bit_mode : {false, true}) {
            SCOPED_TRACE(std::string(form.name) + (bit_mode ? ", bit mode" : ", byte mode"));
            const SegmentStatistics segments(1024, bit_mode, form.sum);
            for (const std::uint64_t n : {std::uint64_t{1023}, std::uint64_t{1025},
                                          std::uint64_t{64}, std::uint64_t{1} << 20}) {
                const Accumulators acc =
                    bit_mode ? bit_counts_of(n, rng() % (n + 1), rng) : random_byte_counts(n, rng);
                EXPECT_TRUE(agrees(segments, acc, bit_mode)) << n << " samples";
            }
            EXPECT_TRUE(agrees(segments, Accumulators{}, bit_mode)) << "empty input";
            EXPECT_TRUE(agrees(SegmentStatistics(0, bit_mode, form.sum), Accumulators{}, bit_mode))
                << "empty input, no table";

            // Just above the length; with only the low 32 bits or the sign bit
            // set above it, which a narrower or a signed comparison would miss.
            for (const std::uint64_t count :
                 {std::uint64_t{1025}, std::uint64_t{5000}, (std::uint64_t{1} << 32) + 3,
                  std::uint64_t{1} << 63, ~std::uint64_t{0}}) {
                Accumulators overfull =
                    bit_mode ? bit_counts_of(1024, 512, rng) : random_byte_counts(1024, rng);
                overfull.counts[bit_mode ? 1 : 200] = count;
                EXPECT_TRUE(agrees(segments, overfull, bit_mode)) << "a count of " << count;
            }
        }
    }
}

// compute_many on copies of `accs` against compute_statistics on each: the
// same results and completed totals, input by input.
::testing::AssertionResult group_agrees(const SegmentStatistics& segments,
                                        const std::vector<Accumulators>& accs, bool bit_mode) {
    std::vector<Accumulators> actual_accs = accs;
    std::vector<Accumulators*> pointers;
    for (Accumulators& acc : actual_accs) {
        pointers.push_back(&acc);
    }
    std::vector<Results> actual(accs.size());
    segments.compute_many(pointers.data(), accs.size(), actual.data());
    for (std::size_t k = 0; k < accs.size(); ++k) {
        Accumulators expected_acc = accs[k];
        const Results expected = compute_statistics(expected_acc, bit_mode);
        ::testing::AssertionResult same = same_results(expected, actual[k]);
        if (same) {
            same = same_accumulators(expected_acc, actual_accs[k]);
        }
        if (same && expected_acc.counts[0] != actual_accs[k].counts[0]) {
            same = ::testing::AssertionFailure() << "completed counts[0] differ";
        }
        if (!same) {
            return same << " (input " << k << " of " << accs.size() << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

// One input of a group: mostly of the tabled length, some of another or
// overfull, which go their own way between the others.
Accumulators group_member(std::uint64_t samples, bool bit_mode, std::mt19937_64& rng) {
    const std::uint64_t kind = rng() % 8;
    const std::uint64_t n = kind == 0 ? samples + 1 : (kind == 1 ? samples - 1 : samples);
    Accumulators acc =
        bit_mode ? bit_counts_of(n, rng() % (n + 1), rng) : random_byte_counts(n, rng);
    if (kind == 2) {
        acc.counts[bit_mode ? 1 : rng() % 256] = samples + 1 + rng() % 3;
    }
    return acc;
}

// Groups of one to four inputs (and more, which go four at a time), each
// member different, so that a lane or an input taken for another shows.
TEST(SegmentStatistics, ComputeManyMatchesEachInput) {
    std::mt19937_64 rng(99);
    for (const NamedSum& form : entropy_sums()) {
        for (const LengthCase& c : LENGTHS) {
            SCOPED_TRACE(name_of(c) + ", " + form.name);
            const SegmentStatistics segments(c.samples, c.bit_mode, form.sum);
            for (std::size_t n = 1; n <= 9; ++n) {
                for (int round = 0; round < 30; ++round) {
                    std::vector<Accumulators> group;
                    for (std::size_t k = 0; k < n; ++k) {
                        group.push_back(group_member(c.samples, c.bit_mode, rng));
                    }
                    ASSERT_TRUE(group_agrees(segments, group, c.bit_mode))
                        << n << " inputs, round " << round;
                }
            }
        }
    }
}

// Scanned segments, and groups in which every input or all but one fall back.
TEST(SegmentStatistics, ComputeManyOnScannedAndFallingBackInputs) {
    std::mt19937_64 rng(5);
    for (const NamedSum& form : entropy_sums()) {
        for (const bool bit_mode : {false, true}) {
            SCOPED_TRACE(std::string(bit_mode ? "bit mode, " : "byte mode, ") + form.name);
            const std::size_t bytes = 1024;
            const std::uint64_t samples = bit_mode ? bytes * 8 : bytes;
            const SegmentStatistics segments(samples, bit_mode, form.sum);
            std::vector<Accumulators> scanned;
            for (const testing_support::NamedContent& kind :
                 testing_support::content_kinds(bytes)) {
                scanned.push_back(reference::scan_input(kind.bytes.data(), bytes, bit_mode));
            }
            for (std::size_t first = 0; first < scanned.size(); ++first) {
                for (std::size_t n = 1; n <= 4 && first + n <= scanned.size(); ++n) {
                    const std::vector<Accumulators> group(scanned.begin() + first,
                                                          scanned.begin() + first + n);
                    EXPECT_TRUE(group_agrees(segments, group, bit_mode))
                        << n << " scanned inputs from " << first;
                }
            }
            for (std::size_t tabled = 0; tabled <= 1; ++tabled) {
                std::vector<Accumulators> group;
                for (std::size_t k = 0; k < 4; ++k) {
                    const std::uint64_t n = k < tabled ? samples : samples + 8 * (k + 1);
                    group.push_back(bit_mode ? bit_counts_of(n, rng() % (n + 1), rng)
                                             : random_byte_counts(n, rng));
                }
                EXPECT_TRUE(group_agrees(segments, group, bit_mode)) << tabled << " tabled";
            }
            EXPECT_TRUE(group_agrees(segments, {}, bit_mode)) << "no input";
        }
    }
}

}  // namespace
}  // namespace rngscan
