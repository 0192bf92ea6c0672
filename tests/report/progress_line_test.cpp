// The progress line's text, and the line on a pseudo-terminal put in place of
// this process's standard error: drawn, erased under a pause and redrawn
// after it, erased when stopped.
#include "report/progress_line.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <thread>

#include "support/pseudo_terminal.h"

namespace rngscan {
namespace {

using namespace testing_support;
using namespace std::chrono_literals;

constexpr std::uint64_t KIB = 1024;
constexpr std::uint64_t MIB = KIB << 10;
constexpr std::uint64_t GIB = MIB << 10;
constexpr double NOT_A_TIME = std::numeric_limits<double>::quiet_NaN();

// What ends a drawn line, then the erase: no line came after it.
constexpr char DRAWN_THEN_ERASED[] = "\033[K\r\033[K";

// Far past the first draw at one second and the redraws a quarter of a
// second apart, on a loaded machine too.
constexpr auto GENEROUS = 30s;

TEST(ProgressText, ShowsBytesRateShareAndTimeLeft) {
    struct Case {
        const char* what;
        std::uint64_t bytes;
        double seconds;
        std::uint64_t size;
        int width;
        const char* text;
    };
    const Case cases[] = {
        {"nothing yet, no time", 0, 0.0, 0, 80, "Read 0 B"},
        {"whole bytes below a KiB", 1023, 1.0, 0, 80, "Read 1023 B at 1023 B/s"},
        {"a KiB, half of it a second", KIB, 2.0, 0, 80, "Read 1.0 KiB at 512 B/s"},
        {"never 1024.0 of a unit", MIB - 1, 1.0, 0, 80, "Read 1.0 MiB at 1.0 MiB/s"},
        {"a rate just short of a KiB", 1023, 0.9995, 0, 80, "Read 1023 B at 1.0 KiB/s"},
        {"the largest count", std::numeric_limits<std::uint64_t>::max(), 0.0, 0, 80,
         "Read 16.0 EiB"},
        {"a known size", 3 * GIB / 2, 3.0, 4 * GIB, 80,
         "Read 1.5 GiB of 4.0 GiB (37%) at 512.0 MiB/s, 0:05 left"},
        {"a byte short of the end", 999, 1.0, 1000, 80,
         "Read 999 B of 1000 B (99%) at 999 B/s, 0:01 left"},
        {"the end", 1000, 1.0, 1000, 80, "Read 1000 B of 1000 B (100%) at 1000 B/s, 0:00 left"},
        {"past the end", 1200, 1.0, 1000, 80,
         "Read 1.2 KiB of 1000 B (100%) at 1.2 KiB/s, 0:00 left"},
        {"an hour and more left", MIB, 1.0, 3662 * MIB, 80,
         "Read 1.0 MiB of 3.6 GiB (0%) at 1.0 MiB/s, 1:01:01 left"},
        {"100 hours left or more", 1, 1.0, 360002, 80, "Read 1 B of 351.6 KiB (0%) at 1 B/s"},
        {"no bytes yet, no time left", 0, 2.0, 1000, 80, "Read 0 B of 1000 B (0%) at 0 B/s"},
        {"no time", 5, 0.0, 1000, 80, "Read 5 B of 1000 B (0%)"},
        {"a negative time", 5, -1.0, 0, 80, "Read 5 B"},
        {"a time that is not a number", 5, NOT_A_TIME, 1000, 80, "Read 5 B of 1000 B (0%)"},
        {"a rate too large to hold", std::uint64_t{1} << 60, 1e-300, 0, 80, "Read 1.0 EiB"},
        {"cut to the width, last column free", 3 * GIB / 2, 3.0, 4 * GIB, 20,
         "Read 1.5 GiB of 4.0"},
        {"a width of one column", 5, 1.0, 0, 1, ""},
        {"no width", 5, 1.0, 0, 0, ""},
        {"a negative width", 5, 1.0, 0, -3, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(progress_text(c.bytes, c.seconds, c.size, c.width), c.text) << c.what;
    }
}

// Standard error on a pseudo-terminal for one test; put back after it.
class OnTerminal : public ::testing::Test {
  protected:
    void SetUp() override {
        unsetenv(PROGRESS_VARIABLE);
        saved_ = dup(STDERR_FILENO);
        dup2(terminal_.slave(), STDERR_FILENO);
    }
    void TearDown() override {
        line_.stop();
        dup2(saved_, STDERR_FILENO);
        close(saved_);
    }

    PseudoTerminal terminal_;
    int saved_ = -1;
    ProgressLine line_;
};

TEST_F(OnTerminal, PauseErasesAndHoldsTheLineAndStopErasesIt) {
    line_.on_bytes(3 * MIB);
    line_.start(4 * MIB);
    ASSERT_TRUE(terminal_.wait_for("\rRead 3.0 MiB of 4.0 MiB (75%) at ", 0, GENEROUS));
    {
        const ProgressPause pause(&line_);
        // Ticks pass with the pause held: none may draw.
        std::this_thread::sleep_for(600ms);
        terminal_.drain();
        EXPECT_TRUE(terminal_.received().ends_with(DRAWN_THEN_ERASED)) << terminal_.received();
    }
    const std::size_t paused_at = terminal_.received().size();
    ASSERT_TRUE(terminal_.wait_for("\rRead 3.0 MiB", paused_at, GENEROUS)) << "not redrawn";
    line_.stop();
    terminal_.drain();
    EXPECT_TRUE(terminal_.received().ends_with(DRAWN_THEN_ERASED)) << terminal_.received();
    // The thread has ended: nothing comes after the erase.
    const std::size_t stopped_at = terminal_.received().size();
    std::this_thread::sleep_for(600ms);
    terminal_.drain();
    EXPECT_EQ(terminal_.received().size(), stopped_at);
}

TEST_F(OnTerminal, WithoutAThreadPauseAndStopWriteNothing) {
    { const ProgressPause pause(&line_); }
    line_.stop();
    terminal_.drain();
    EXPECT_EQ(terminal_.received(), "");
}

}  // namespace
}  // namespace rngscan
