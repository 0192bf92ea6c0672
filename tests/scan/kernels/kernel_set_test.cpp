// Which kernel sets a run may choose from.
#include "scan/kernels/kernel_set.h"

#include <gtest/gtest.h>

#include <string>

#if RNGSCAN_AVX2_KERNELS
#include "scan/kernels/cpu_features.h"
#endif

namespace rngscan {
namespace {

TEST(KernelSets, PortableRunsEverywhereAndTheFastestIsChosen) {
    const auto sets = runnable_kernel_sets();
    ASSERT_FALSE(sets.empty());
    EXPECT_EQ(std::string(sets.back()->name), "portable");
    EXPECT_EQ(&chosen_kernels(), sets.front());
}

#if RNGSCAN_AVX2_KERNELS
// A processor missing any one of the four, or an OS that does not save the
// 256-bit registers (reported as no AVX2), gets the portable kernels.
TEST(KernelSets, Avx2KernelsNeedEveryFeature) {
    for (int mask = 0; mask < 16; ++mask) {
        const CpuFeatures features{(mask & 1) != 0, (mask & 2) != 0, (mask & 4) != 0,
                                   (mask & 8) != 0};
        EXPECT_EQ(runs_avx2_kernels(features), mask == 15) << "mask " << mask;
    }
}

TEST(KernelSets, Avx2IsOfferedExactlyWhereThisProcessorRunsIt) {
    const auto sets = runnable_kernel_sets();
    const bool offered = sets.size() == 2 && std::string(sets.front()->name) == "avx2";
    EXPECT_EQ(offered, runs_avx2_kernels(detect_cpu_features()));
    EXPECT_LE(sets.size(), 2u);
}
#endif

}  // namespace
}  // namespace rngscan
