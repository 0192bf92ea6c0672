#include "cli/usage.h"

#include <cstdio>
#include <string_view>

namespace rngscan {

namespace {

// There is no -f option, so the text offers none.
constexpr std::string_view USAGE_TEXT =
    "rngscan (0.1.0) - a fast randomness checker.\n"
    "Usage:\n"
    "  rngscan [options] [input-file]\n"
    "Options:\n"
    "  -b    Treat input as a bit sequence\n"
    "  -c    Print histogram\n"
    "  -e    Run tests and give a verdict (exit 0 pass, 1 fail, 3 suspect, 4 too little data)\n"
    "  -t    Output in CSV format\n"
    "  -h/-? Print this message\n";

}  // namespace

void write_usage() {
    std::fwrite(USAGE_TEXT.data(), 1, USAGE_TEXT.size(), stderr);
}

}  // namespace rngscan
