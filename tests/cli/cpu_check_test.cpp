/*
 * Checks that check_cpu_features passes only with all four features and otherwise writes one fixed
 * message, and that the machine running the tests has them all. The message is caught by pointing
 * descriptor 2 at a temporary file during the call.
 */
#include "cli/cpu_check.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "support/run_program.h"

namespace rngscan {
namespace {

// Runs check_cpu_features with standard error sent to a file; returns what it wrote.
std::string stderr_of_check(const CpuFeatures& features, bool& passed) {
    testing_support::TempDir dir;
    const std::string path = dir.file("stderr");
    std::fflush(stderr);
    const int saved = dup(2);
    std::FILE* sink = std::fopen(path.c_str(), "w");
    dup2(fileno(sink), 2);
    passed = check_cpu_features(features);
    // Flushed while descriptor 2 still points at the file, so that no buffered text goes to the
    // restored standard error instead.
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    std::fclose(sink);
    return testing_support::read_file(path);
}

TEST(CpuCheck, AnyMissingFeatureIsReportedOnce) {
    // Each bit of mask sets one field, so 0 to 15 covers every combination: 5 sets the first and
    // third, 15 all four.
    for (int mask = 0; mask < 16; ++mask) {
        const CpuFeatures features{(mask & 1) != 0, (mask & 2) != 0, (mask & 4) != 0,
                                   (mask & 8) != 0};
        bool passed = false;
        const std::string err = stderr_of_check(features, passed);
        if (mask == 15) {
            EXPECT_TRUE(passed);
            EXPECT_EQ(err, "");
        } else {
            EXPECT_FALSE(passed) << "mask " << mask;
            EXPECT_EQ(err, "This processor lacks AVX2, FMA, BMI1 or POPCNT.\n") << "mask " << mask;
        }
    }
}

TEST(CpuCheck, ThisMachineHasWhatTheKernelsUse) {
    const CpuFeatures features = detect_cpu_features();
    EXPECT_TRUE(features.avx2);
    EXPECT_TRUE(features.fma);
    EXPECT_TRUE(features.bmi1);
    EXPECT_TRUE(features.popcnt);
}

}  // namespace
}  // namespace rngscan
