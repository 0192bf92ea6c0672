// Prints the written states of a few parts of real bytes, one line each, for
// the check against the state's schema (state_schema_test.py): both modes,
// with and without test counts, empty parts, odd names, rank matrices.
#include <cstdio>
#include <string>

#include "report/part_states.h"
#include "report/state_json.h"
#include "support/test_data.h"

int main() {
    using rngscan::testing_support::part_state_of;
    using rngscan::testing_support::random_bytes;
    struct Part {
        std::uint64_t offset;
        std::size_t length;
        bool bit_mode;
        bool tests;
        std::optional<std::string> name;
    };
    const Part parts[] = {
        {0, 0, false, false, std::nullopt},
        {7, 0, true, true, "empty"},
        {5, 1, false, true, "one"},
        {1, 5, true, false, std::nullopt},
        {9, 13, false, true, "tab\there \"quoted\" \xff\xfe ill-formed"},
        {12345, 1000, true, true, "bits"},
        {16380, 40000, false, true, "birthday"},
        {0, 600000, false, true, "ranks"},
        {1ULL << 40, 3000, false, false, "far"},
    };
    for (const Part& part : parts) {
        const std::string line = rngscan::part_state_json(
            part_state_of(part.offset, random_bytes(part.length, part.offset + 1), part.bit_mode,
                          part.tests, part.name));
        std::fwrite(line.data(), 1, line.size(), stdout);
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
