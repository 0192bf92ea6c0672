#include "cli/usage.h"

#include <cstdio>
#include <string_view>

namespace rngscan {

namespace {

// RNGSCAN_VERSION is the CMake project version, set on the command line.
constexpr std::string_view VERSION_LINE = "rngscan " RNGSCAN_VERSION "\n";

// There is no -f option, so the text offers none. (Kept in lines: the version
// in the first one would make the formatter align them all after the "=".)
// clang-format off
constexpr std::string_view USAGE_TEXT =
    "rngscan (" RNGSCAN_VERSION ") - a fast randomness checker.\n"
    "Usage:\n"
    "  rngscan [options] [FILE...]\n"
    "Options:\n"
    "  -b    Treat input as a bit sequence\n"
    "  -c    Print histogram\n"
    "  -e    Run tests and give a verdict (exit 0 pass, 1 fail, 3 suspect, 4 too little data)\n"
    "  -t    Output in CSV format\n"
    "  -j    Output in JSON format (not with -t)\n"
    "  -s SIZE  Report each segment of SIZE bytes (K, M, G: KiB, MiB, GiB)\n"
    "  -p    Report at 1 MiB, 2 MiB, 4 MiB, ... of input and at its end\n"
    "  -g FILE  Draw an SVG picture into FILE\n"
    "  -h/-? Print this message\n"
    "  --help  Print this message on standard output\n"
    "  --version  Print the version\n"
    "  --state  Write the input's state line, to merge, instead of the report\n"
    "  --part OFFSET:LENGTH  With --state: the state of those bytes of FILE\n"
    "  --offset OFFSET  With --state: the input starts at byte OFFSET of the whole\n"
    "  --merge  Report the whole input from the state files given (- for standard input)\n"
    "Environment:\n"
    "  RNGSCAN_THREADS=N  Scan on N threads (default: every processor)\n"
    "  RNGSCAN_PROGRESS=0  Show no progress line on a terminal\n"
    "  RNGSCAN_KERNELS=SET  Use the avx512, avx2 or portable kernels (default: fastest)\n";
// clang-format on

}  // namespace

void write_usage() {
    std::fwrite(USAGE_TEXT.data(), 1, USAGE_TEXT.size(), stderr);
}

void write_help() {
    std::fwrite(USAGE_TEXT.data(), 1, USAGE_TEXT.size(), stdout);
}

void write_version() {
    std::fwrite(VERSION_LINE.data(), 1, VERSION_LINE.size(), stdout);
}

}  // namespace rngscan
