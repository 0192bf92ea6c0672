/*
 * Checks how a thread count is read from text, how a CPU quota becomes whole processors, and how
 * many processors are reported as available. The first two run tables of text through the parsers,
 * with std::nullopt wherever the text yields no number. The last compares a live result with the
 * calling thread's own affinity mask.
 */
#include "scan/thread_count.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <optional>

#include "scan/cgroup_quota.h"

namespace rngscan {
namespace {

TEST(ThreadCount, SettingIsAPositiveWholeNumber) {
    const struct {
        const char* text;
        std::optional<unsigned> threads;
    } cases[] = {
        {"1", 1u},
        {"16", 16u},
        {"007", 7u},
        {"1024", 1024u},
        {"1025", std::nullopt},
        {"0", std::nullopt},
        {"", std::nullopt},
        {"-1", std::nullopt},
        {"+4", std::nullopt},
        {" 4", std::nullopt},
        {"4 ", std::nullopt},
        {"2x", std::nullopt},
        {"1.5", std::nullopt},
        {"0x10", std::nullopt},
        {"99999999999999999999999", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_thread_count(c.text), c.threads) << '"' << c.text << '"';
    }
    EXPECT_EQ(parse_thread_count(nullptr), std::nullopt);
}

TEST(ThreadCount, CpuQuotaRoundsUpToWholeProcessors) {
    const struct {
        const char* text;
        std::optional<unsigned> processors;
    } cases[] = {
        {"max 100000\n", std::nullopt}, {"100000 100000\n", 1u},    {"150000 100000\n", 2u},
        {"50000 100000\n", 1u},         {"800000 100000", 8u},      {"", std::nullopt},
        {"garbage", std::nullopt},      {"100000 0", std::nullopt},
    };
    // The quota is divided by the period and rounded up: 150000 / 100000 is 1.5 and gives 2.
    for (const auto& c : cases) {
        EXPECT_EQ(cpu_quota_processors(c.text), c.processors) << '"' << c.text << '"';
    }
}

TEST(ThreadCount, AvailableProcessorsFollowTheAffinityMask) {
    cpu_set_t mask;
    CPU_ZERO(&mask);
    ASSERT_EQ(sched_getaffinity(0, sizeof mask, &mask), 0);
    const unsigned processors = available_processors();
    EXPECT_GE(processors, 1u);
    // Only bounds are checked, so a result below the mask's count passes too.
    EXPECT_LE(processors, static_cast<unsigned>(CPU_COUNT(&mask)));
}

}  // namespace
}  // namespace rngscan
