// Which kernel sets a run may choose from, and how RNGSCAN_KERNELS picks one.
#include "scan/kernels/kernel_set.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#if RNGSCAN_AVX2_KERNELS
#include "scan/kernels/cpu_features.h"
#endif

namespace rngscan {
namespace {

std::vector<std::string> names_of(std::span<const KernelSet* const> sets) {
    std::vector<std::string> names;
    for (const KernelSet* set : sets) {
        names.emplace_back(set->name);
    }
    return names;
}

TEST(KernelSets, PortableRunsEverywhereAndTheRunnableAreTheBuiltInOrder) {
    const auto built = names_of(built_kernel_sets());
#if RNGSCAN_AVX512_KERNELS
    EXPECT_EQ(built, (std::vector<std::string>{"avx512", "avx2", "portable"}));
#else
    EXPECT_EQ(built, (std::vector<std::string>{"portable"}));
#endif
    // The runnable sets are the built ones this processor runs, in order.
    std::vector<std::string> expected;
    for (const std::string& name : built) {
        if (runnable_kernel_set(name) != nullptr) {
            expected.push_back(name);
        }
    }
    EXPECT_EQ(names_of(runnable_kernel_sets()), expected);
    EXPECT_EQ(expected.back(), "portable");
    EXPECT_EQ(runnable_kernel_set("sse9"), nullptr);
    EXPECT_EQ(runnable_kernel_set(""), nullptr);
}

TEST(KernelSets, TheChosenSetIsTheOneTheEnvironmentNamesOrTheFastest) {
    const KernelSet& chosen = chosen_kernels();
    EXPECT_EQ(&chosen, &select_kernel_set(runnable_kernel_sets(), std::getenv(KERNELS_VARIABLE)));
}

// Where the run names the set it expects this processor to get
// (RNGSCAN_EXPECTED_KERNELS, as the emulated-processor test does), the
// chosen set is that one.
TEST(KernelSets, TheExpectedSetIsChosen) {
    const char* expected = std::getenv("RNGSCAN_EXPECTED_KERNELS");
    if (expected == nullptr) {
        GTEST_SKIP() << "RNGSCAN_EXPECTED_KERNELS is not set";
    }
    EXPECT_EQ(std::string(chosen_kernels().name), expected);
}

// Over made-up runnable sets, so that the test does not depend on this
// processor: a runnable name picks its set, anything else the fastest.
TEST(KernelSets, SelectionTakesARunnableNameElseTheFastest) {
    const KernelSet fast{"avx2", {}, {}, {}, {}, {}, {}, {}};
    const KernelSet slow{"portable", {}, {}, {}, {}, {}, {}, {}};
    const KernelSet* both[] = {&fast, &slow};
    const KernelSet* only_slow[] = {&slow};
    const struct {
        std::span<const KernelSet* const> runnable;
        const char* value;
        const KernelSet* expected;
    } cases[] = {
        {both, nullptr, &fast},     {both, "portable", &slow},  {both, "avx2", &fast},
        {both, "avx512", &fast},    {both, "AVX2", &fast},      {both, "", &fast},
        {both, "portable ", &fast}, {only_slow, "avx2", &slow}, {only_slow, nullptr, &slow},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(&select_kernel_set(c.runnable, c.value), c.expected)
            << (c.value != nullptr ? c.value : "(not set)") << " among " << c.runnable.size();
    }
}

TEST(KernelSets, ChoiceErrorsNameTheKnownSetsOrTheProcessor) {
    std::string known;
    for (const KernelSet* set : built_kernel_sets()) {
        known += (known.empty() ? "" : ", ") + std::string(set->name);
    }
    const std::string unknown = "RNGSCAN_KERNELS must be one of: " + known + ".";
#if RNGSCAN_AVX512_KERNELS
    EXPECT_EQ(unknown, "RNGSCAN_KERNELS must be one of: avx512, avx2, portable.");
#endif
    for (const char* value : {"", "sse2", "AVX2", " avx2", "portable,avx2", "avx-512"}) {
        EXPECT_EQ(kernel_choice_error(value), std::optional<std::string>(unknown)) << value;
    }
    EXPECT_EQ(kernel_choice_error(nullptr), std::nullopt);
    for (const KernelSet* set : built_kernel_sets()) {
        const std::optional<std::string> error = kernel_choice_error(set->name);
        if (runnable_kernel_set(set->name) != nullptr) {
            EXPECT_EQ(error, std::nullopt) << set->name;
        } else {
            EXPECT_EQ(error,
                      std::optional<std::string>("RNGSCAN_KERNELS=" + std::string(set->name) +
                                                 ": this processor cannot run it."));
        }
    }
}

#if RNGSCAN_AVX2_KERNELS
// A processor missing any one of the four, or an OS that does not save the
// 256-bit registers (reported as no AVX2), gets the portable kernels; one
// missing any of the eight, or whose OS does not save the 512-bit state
// (reported as none of the AVX-512 sets), gets no AVX-512 kernels.
TEST(KernelSets, VectorKernelsNeedEveryFeature) {
    for (int mask = 0; mask < 256; ++mask) {
        const auto bit = [mask](int k) { return (mask >> k & 1) != 0; };
        const CpuFeatures features{bit(0), bit(1), bit(2), bit(3), bit(4), bit(5), bit(6), bit(7)};
        EXPECT_EQ(runs_avx2_kernels(features), (mask & 15) == 15) << "mask " << mask;
        EXPECT_EQ(runs_avx512_kernels(features), mask == 255) << "mask " << mask;
    }
}

TEST(KernelSets, EachVectorSetIsOfferedExactlyWhereThisProcessorRunsIt) {
    const CpuFeatures here = detect_cpu_features();
    EXPECT_EQ(runnable_kernel_set("avx2") != nullptr, runs_avx2_kernels(here));
    EXPECT_EQ(runnable_kernel_set("avx512") != nullptr, runs_avx512_kernels(here));
    EXPECT_EQ(runnable_kernel_set("portable") != nullptr, true);
}
#endif

}  // namespace
}  // namespace rngscan
