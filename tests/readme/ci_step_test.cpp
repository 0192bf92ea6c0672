// The README's CI step, run as a CI runner runs a step (bash -e), must pass
// only on a PASS verdict, and say what stopped it otherwise. A good input
// whose chi-square probability alone lies outside 1..99 percent must pass.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "readme/readme_scripts.h"
#include "support/run_program.h"
#include "support/test_data.h"

namespace rngscan {
namespace {

std::string as_text(const std::vector<std::uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// 64 KiB of seeded random bytes whose chi-square probability is 0.0069, and
// the verdict PASS.
std::string good_input() {
    return as_text(testing_support::random_bytes(65536, 27));
}

// The same with 110 bytes spread over it set to 0: counts uneven enough for
// SUSPECT, not for FAIL.
std::string suspect_input() {
    constexpr std::size_t ZEROED = 110;
    constexpr std::size_t STRIDE = 509;
    std::string bytes = good_input();
    for (std::size_t i = 0; i < ZEROED; ++i) {
        bytes[i * STRIDE] = '\0';
    }
    return bytes;
}

std::string ascending_input() {
    std::string bytes;
    for (int i = 0; i < 65536; ++i) {
        bytes.push_back(static_cast<char>(i & 0xff));
    }
    return bytes;
}

struct StepCase {
    const char* name;
    std::optional<std::string> input;  // none: generator.bin is missing
    int status;
    const char* message;  // what standard error must hold; "" for none at all
};

TEST(Readme, CiStepPassesOnPassAlone) {
    const std::string readme = testing_support::read_file(RNGSCAN_README);
    std::string step;
    for (const auto& block : testing_support::fenced_blocks(readme, "sh")) {
        if (block.text.rfind("# A CI step", 0) == 0) {
            step = block.text;
        }
    }
    ASSERT_FALSE(step.empty()) << "no sh block starting with \"# A CI step\" in the README";

    testing_support::TempDir dir;
    // The step finds rngscan on the path; a cross build's runs under its emulator.
    std::string wrapper = "#!/bin/sh\nexec";
    std::vector<std::string> words{RNGSCAN_TARGET_RUNNER};
    words.push_back(RNGSCAN_BINARY);
    for (const std::string& word : words) {
        wrapper += " '" + word + "'";
    }
    wrapper += " \"$@\"\n";
    ASSERT_EQ(mkdir(dir.file("bin").c_str(), 0755), 0);
    testing_support::write_file(dir.file("bin/rngscan"), wrapper);
    ASSERT_EQ(chmod(dir.file("bin/rngscan").c_str(), 0755), 0);

    const StepCase cases[] = {
        {"good", good_input(), 0, ""},
        {"suspect", suspect_input(), 1, "SUSPECT"},
        {"ascending", ascending_input(), 1, "FAIL"},
        {"empty", std::string(), 1, "TOO LITTLE DATA"},
        {"missing", std::nullopt, 1, "error"},
    };
    for (const StepCase& c : cases) {
        std::remove(dir.file("generator.bin").c_str());
        if (c.input) {
            testing_support::write_file(dir.file("generator.bin"), *c.input);
        }
        const auto result = testing_support::run_shell(step, dir.path(), dir.file("bin"));
        EXPECT_EQ(result.status, c.status) << c.name << ": " << result.err;
        // The program's own notices, such as "File was not mapped.", may come first.
        EXPECT_NE(result.err.find(c.message), std::string::npos) << c.name << ": " << result.err;
        if (*c.message == '\0') {
            EXPECT_EQ(result.err, "") << c.name;
        }
    }
}

}  // namespace
}  // namespace rngscan
