// tools/make-random-bin.py remakes the README's random.bin for readers and for
// the install test; it must write the very bytes the examples here run on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/test_data.h"

namespace rngscan {
namespace {

// The script's default, and a length and seed named on its command line (the
// README makes random3m.bin so).
struct ScriptCase {
    std::string arguments;  // after the output path
    std::size_t length;
    std::uint64_t seed;
};

TEST(Readme, RandomBinScriptWritesTheExampleInputs) {
    const ScriptCase cases[] = {{"", 1000000, 5}, {" 3145728 6", 3145728, 6}};
    for (const ScriptCase& c : cases) {
        testing_support::TempDir dir;
        const std::string path = dir.file("random.bin");
        // Through the shell, not run_program: the script is a host program, never
        // one for the emulator of a cross build.
        const std::string command =
            std::string("'") + RNGSCAN_MAKE_RANDOM_BIN + "' '" + path + "'" + c.arguments;
        ASSERT_EQ(std::system(command.c_str()), 0) << command;

        const std::vector<std::uint8_t> expected = testing_support::random_bytes(c.length, c.seed);
        const std::string written = testing_support::read_file(path);
        ASSERT_EQ(written.size(), expected.size()) << command;
        const auto [at, _] =
            std::mismatch(expected.begin(), expected.end(), written.begin(),
                          [](std::uint8_t e, char w) { return e == static_cast<std::uint8_t>(w); });
        EXPECT_EQ(at, expected.end())
            << command << ": first different byte at offset " << (at - expected.begin());
    }
}

}  // namespace
}  // namespace rngscan
