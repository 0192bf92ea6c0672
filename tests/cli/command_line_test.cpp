// The built program end to end: options, operands, diagnostics and exit
// status, compared byte for byte on standard output and standard error.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/example_reports.h"
#include "support/run_program.h"

namespace rngscan {
namespace {

using namespace testing_support;

const std::string USAGE =
    "rngscan (" RNGSCAN_VERSION
    ") - a fast randomness checker.\n"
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

const std::string NOT_MAPPED = "File was not mapped.\n";

// Inputs written once per test; "@name" in a case stands for the file's path.
class Inputs {
  public:
    Inputs() {
        std::string ascending;
        for (int value = 0; value < 256; ++value) {
            ascending.push_back(static_cast<char>(value));
        }
        write_file(dir_.file("ascending"), ascending);
        write_file(dir_.file("six"), std::string("\0\0\0\xff\xff\xff", 6));
    }

    std::string resolve(const std::string& word) const {
        if (word == "@dir") {
            return dir_.path();
        }
        return word.starts_with("@") ? dir_.file(word.substr(1)) : word;
    }

    ProgramResult run(const std::vector<std::string>& words, const std::string& input,
                      const std::string& output = "") const {
        std::vector<std::string> args{RNGSCAN_BINARY};
        for (const std::string& w : words) {
            args.push_back(resolve(w));
        }
        return run_program(args, resolve(input), output);
    }

  private:
    TempDir dir_;
};

std::string shown(const std::vector<std::string>& words) {
    std::string text = "rngscan";
    for (const std::string& w : words) {
        text += " [" + w + "]";
    }
    return text;
}

struct Case {
    std::vector<std::string> args;
    std::string input;  // what standard input reads
    std::string out;
    std::string err;
    int status;
};

void check(const Inputs& inputs, const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(shown(c.args) + " < " + c.input);
        const ProgramResult result = inputs.run(c.args, c.input);
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.status, c.status);
    }
}

std::string unknown(const std::string& option) {
    return "Unknown option " + option + ".\n" + USAGE;
}

// Runs that end before any input is read: nothing on standard output. A
// request for the usage text ends with status 0, an unknown option with 2,
// so that a mistyped option never passes for a report.
TEST(CommandLine, UsageAndOperandErrors) {
    const std::vector<Case> cases{
        {{"-?"}, "@ascending", "", USAGE, 0},
        {{"-h"}, "@ascending", "", USAGE, 0},
        {{"-H"}, "@ascending", "", USAGE, 0},
        {{"-bh", "@ascending"}, "/dev/null", "", USAGE, 0},
        {{"-x", "@ascending"}, "/dev/null", "", unknown("-x"), 2},
        {{"-X"}, "@ascending", "", unknown("-X"), 2},  // named as given, not folded
        {{"-1"}, "@ascending", "", unknown("-1"), 2},
        {{"-f"}, "@ascending", "", unknown("-f"), 2},                // no folding option exists
        {{"-\xc3\xa9"}, "@ascending", "", unknown("-\xc3\xa9"), 2},  // a UTF-8 letter whole
        {{"-\xff"}, "@ascending", "", unknown("-\xff"), 2},
        {{"-b-"}, "@ascending", "", unknown("--"), 2},
        {{"--"}, "@ascending", "", unknown("--"), 2},  // not an end-of-options marker
        {{"--", "@ascending"}, "/dev/null", "", unknown("--"), 2},
        {{"--frobnicate"}, "@ascending", "", unknown("--frobnicate"), 2},
        {{"--b", "@ascending"}, "/dev/null", "", unknown("--b"), 2},  // a word, not letters
        {{"-ex", "@ascending"}, "/dev/null", "", unknown("-x"), 2},   // no verdict, no 0
        {{"-bxc"}, "@ascending", "", unknown("-x"), 2},
        {{"-b", "-t?", "@ascending"}, "/dev/null", "", USAGE, 0},
        {{"-x?"}, "@ascending", "", unknown("-x"), 2},  // the first one met decides
        {{"-?x"}, "@ascending", "", USAGE, 0},
        {{"-jtx"}, "@ascending", "", unknown("-x"), 2},  // before -j with -t is checked
        {{"-s", "1K", "-x"}, "@ascending", "", unknown("-x"), 2},
        // Option errors are found before the operands are read.
        {{"-x", "@ascending", "@six"}, "/dev/null", "", unknown("-x"), 2},
        {{"-?", "@ascending", "@six"}, "/dev/null", "", USAGE, 0},
    };
    const Inputs inputs;
    check(inputs, cases);
}

// --help writes the usage text on standard output, for a pager; like
// --version it ends the run where it stands among the options.
TEST(CommandLine, HelpWordWritesTheUsageOnStandardOutput) {
    const std::vector<Case> cases{
        {{"--help"}, "@ascending", USAGE, "", 0},
        {{"-b", "--help", "@ascending", "@six"}, "/dev/null", USAGE, "", 0},
        {{"--help", "-x"}, "@ascending", USAGE, "", 0},
        {{"-jt", "--help"}, "@ascending", USAGE, "", 0},
        {{"-x", "--help"}, "@ascending", "", unknown("-x"), 2},
        {{"--hel"}, "@ascending", "", unknown("--hel"), 2},
        {{"--help=1"}, "@ascending", "", unknown("--help=1"), 2},
        {{"--HELP"}, "@ascending", "", unknown("--HELP"), 2},
        {{"-help"}, "@ascending", "", USAGE, 0},  // letters, the first of them -h
    };
    const Inputs inputs;
    check(inputs, cases);
    const ProgramResult full = inputs.run({"--help"}, "/dev/null", "/dev/full");
    EXPECT_EQ(full.err, "Could not write report.\n");
    EXPECT_EQ(full.status, 2);
}

// --version, as a whole word among the options, prints the project's version
// and ends the run; every other word that begins "--" is an unknown option.
TEST(CommandLine, VersionWordAndItsLookalikes) {
    const std::string version = std::string("rngscan ") + RNGSCAN_VERSION + "\n";
    const std::vector<Case> cases{
        {{"--version"}, "@ascending", version, "", 0},
        {{"-b", "-", "--version", "@ascending"}, "/dev/null", version, "", 0},
        {{"--version", "-x"}, "@ascending", version, "", 0},  // the run ends at the word
        {{"--version", "@ascending", "@six"}, "/dev/null", version, "", 0},
        {{"-jt", "--version"}, "@ascending", version, "", 0},
        {{"-x", "--version"}, "@ascending", "", unknown("-x"), 2},
        {{"--versio"}, "@ascending", "", unknown("--versio"), 2},
        {{"--versions"}, "@ascending", "", unknown("--versions"), 2},
        {{"--VERSION"}, "@ascending", "", unknown("--VERSION"), 2},
        {{"--version=1"}, "@ascending", "", unknown("--version=1"), 2},
        {{"---version"}, "@ascending", "", unknown("---version"), 2},
        {{"-version"}, "@ascending", "", unknown("-r"), 2},  // letters, -v and -e ours
    };
    const Inputs inputs;
    check(inputs, cases);
    const ProgramResult full = inputs.run({"--version"}, "/dev/null", "/dev/full");
    EXPECT_EQ(full.err, "Could not write report.\n");
    EXPECT_EQ(full.status, 2);
}

// -j and -t together end the run before the input is opened: the missing
// file would otherwise give the notice and the open error.
TEST(CommandLine, JsonWithCsvIsAnError) {
    const std::string conflict = "Options -j and -t cannot be combined.\n" + USAGE;
    const std::vector<Case> cases{
        {{"-j", "-t"}, "@ascending", "", conflict, 2},
        {{"-tj", "@missing"}, "/dev/null", "", conflict, 2},
        {{"-J", "-b", "-T", "@ascending"}, "/dev/null", "", conflict, 2},
        {{"-jct", "@ascending", "@six"}, "/dev/null", "", conflict, 2},
        {{"-jt?"}, "@ascending", "", USAGE, 0},  // a request for the usage text still wins
    };
    const Inputs inputs;
    check(inputs, cases);
}

// The words of parts and states that do not go together, or that ask for
// what a state does not hold, end the run before anything is read, with
// the usage text: a missing file is never opened.
TEST(CommandLine, PartAndStateWordsThatDoNotGoTogether) {
    const auto refused = [](const std::string& message) { return message + "\n" + USAGE; };
    const std::string range =
        refused("Option --part needs OFFSET:LENGTH, two byte counts with an optional K, M or G.");
    const std::string offset =
        refused("Option --offset needs a byte count with an optional K, M or G.");
    const std::vector<Case> cases{
        {{"--state", "--part"}, "@ascending", "", range, 2},
        {{"--state", "--part", "5", "@ascending"}, "/dev/null", "", range, 2},
        {{"--state", "--part=1:-2", "@ascending"}, "/dev/null", "", range, 2},
        {{"--state", "--part", "1:2T", "@missing"}, "/dev/null", "", range, 2},
        {{"--state", "--part=18446744073709551615:1", "@ascending"}, "/dev/null", "", range, 2},
        {{"--state", "--offset", "@missing"}, "/dev/null", "", offset, 2},
        {{"--state", "--offset="}, "@ascending", "", offset, 2},
        {{"--part", "0:1", "@ascending"},
         "/dev/null",
         "",
         refused("Option --part needs --state."),
         2},
        {{"--offset", "6"}, "@ascending", "", refused("Option --offset needs --state."), 2},
        {{"--state", "--part=0:1", "--offset=0", "@ascending"},
         "/dev/null",
         "",
         refused("Options --part and --offset cannot be combined."),
         2},
        {{"--merge", "--state", "@missing"},
         "/dev/null",
         "",
         refused("Options --merge and --state cannot be combined."),
         2},
        {{"--part=0:1", "--merge", "@missing"},
         "/dev/null",
         "",
         refused("Options --merge and --part cannot be combined."),
         2},
        {{"--merge", "--offset", "1"},
         "@ascending",
         "",
         refused("Options --merge and --offset cannot be combined."),
         2},
        {{"--state", "-s", "1K", "@ascending"},
         "/dev/null",
         "",
         refused("Option -s cannot be combined with --state: states hold no segment map."),
         2},
        {{"--merge", "-p", "@missing"},
         "/dev/null",
         "",
         refused("Option -p cannot be combined with --merge: states hold no reports at doublings."),
         2},
        {{"-g", "@dir/drawn.svg", "--merge", "@missing"},
         "/dev/null",
         "",
         refused("Option -g cannot be combined with --merge: states hold no picture."),
         2},
        {{"--state", "--part=0:1"},
         "@ascending",
         "",
         refused("Option --part takes one named input file."),
         2},
        {{"--state", "--part=0:1", "-", "@ascending", "@six"},
         "/dev/null",
         "",
         refused("Option --part takes one named input file."),
         2},
        {{"--state", "@ascending", "@six"},
         "/dev/null",
         "",
         refused("Option --state takes at most one input file."),
         2},
        // The options' own refusals come first.
        {{"--state", "-jt", "@ascending"},
         "/dev/null",
         "",
         refused("Options -j and -t cannot be combined."),
         2},
        {{"--merge", "--frobnicate"}, "@ascending", "", unknown("--frobnicate"), 2},
    };
    const Inputs inputs;
    check(inputs, cases);
}

// The JSON line names a named input by its operand and standard input by null.
TEST(CommandLineReport, JsonNamesTheInput) {
    const Inputs inputs;
    const std::vector<Case> cases{
        {{"-j"}, "@ascending", ascending_json("null"), "", 0},
        {{"-J", "-"}, "@ascending", ascending_json("null"), "", 0},
        {{"-j", "@ascending"},
         "/dev/null",
         ascending_json("\"" + inputs.resolve("@ascending") + "\""),
         "",
         0},
    };
    check(inputs, cases);
    // A lost line is status 2, also where -e would give the verdict's (4 here).
    for (const char* options : {"-j", "-je"}) {
        const ProgramResult full = inputs.run({options}, "@ascending", "/dev/full");
        EXPECT_EQ(full.err, "Could not write report.\n") << options;
        EXPECT_EQ(full.status, 2) << options;
    }
    EXPECT_EQ(inputs.run({"-je"}, "@ascending").status, 4);
}

// A report that could not be written must not end with the status of a
// printed one.
TEST(CommandLine, ReportLostOnAFullDeviceFails) {
    const Inputs inputs;
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, std::vector<std::string>{"-c"},
          std::vector<std::string>{"-t", "-c"}}) {
        SCOPED_TRACE(shown(args));
        const ProgramResult result = inputs.run(args, "/dev/null", "/dev/full");
        EXPECT_EQ(result.err, "Could not write report.\n");
        EXPECT_EQ(result.status, 2);
    }
}

const std::string SIX_BITS_TEXT_HISTOGRAM =
    "Value Char Occurrences Fraction\n"
    "  0               24   0.500000\n"
    "  1               24   0.500000\n"
    "\n"
    "Total:            48   1.000000\n"
    "\n"
    "Entropy = 1.000000 bits per bit.\n"
    "\n"
    "Optimum compression would reduce the size\n"
    "of this 48 bit file by 0 percent.\n"
    "\n"
    "Chi square distribution for 48 samples is 0.00, and randomly\n"
    "would exceed this value more than than 99.99 percent of the times.\n"
    "\n"
    "Arithmetic mean value of data bits is 0.5000 (0.5 = random).\n"
    "Monte Carlo value for Pi is 4.000000000 (error 27.32 percent).\n"
    "Serial correlation coefficient is 0.916667 (totally uncorrelated = 0.0).\n";

// Full runs: these need the input, scan and statistics units in place.
// "ascending" has 256 bytes and is mapped; "six" is read as a stream after
// the notice; standard input is never mapped and never gives the notice.
TEST(CommandLineReport, OptionsChooseInputAndForm) {
    const std::vector<Case> cases{
        {{}, "@ascending", ASCENDING_TEXT, "", 0},
        {{}, "/dev/null", EMPTY_TEXT, "", 0},
        {{"-"}, "@ascending", ASCENDING_TEXT, "", 0},
        {{"@ascending"}, "/dev/null", ASCENDING_TEXT, "", 0},
        {{"-", "@ascending"}, "/dev/null", ASCENDING_TEXT, "", 0},
        {{"-u", "-v", "-U", "-V", "@ascending"}, "/dev/null", ASCENDING_TEXT, "", 0},
        {{"-uvVU", "-"}, "@ascending", ASCENDING_TEXT, "", 0},
        {{"-t", "@ascending"}, "/dev/null", ASCENDING_CSV, "", 0},
        {{"-T"}, "@ascending", ASCENDING_CSV, "", 0},
        {{"-b", "-t", "-c", "@six"}, "/dev/null", SIX_BYTES_BIT_CSV_HISTOGRAM, NOT_MAPPED, 0},
        {{"-btc", "@six"}, "/dev/null", SIX_BYTES_BIT_CSV_HISTOGRAM, NOT_MAPPED, 0},
        {{"-B", "-T", "-C", "@six"}, "/dev/null", SIX_BYTES_BIT_CSV_HISTOGRAM, NOT_MAPPED, 0},
        {{"-CtB", "-b", "-u", "@six"}, "/dev/null", SIX_BYTES_BIT_CSV_HISTOGRAM, NOT_MAPPED, 0},
        {{"-", "-b", "-", "-ct", "@six"}, "/dev/null", SIX_BYTES_BIT_CSV_HISTOGRAM, NOT_MAPPED, 0},
        {{"-btc"}, "@six", SIX_BYTES_BIT_CSV_HISTOGRAM, "", 0},
        {{"-bc", "@six"}, "/dev/null", SIX_BITS_TEXT_HISTOGRAM, NOT_MAPPED, 0},
        {{"-cb"}, "@six", SIX_BITS_TEXT_HISTOGRAM, "", 0},
        {{"-b", "-c"}, "@six", SIX_BITS_TEXT_HISTOGRAM, "", 0},
    };
    const Inputs inputs;
    check(inputs, cases);
}

// Every word from the first operand on names a file, one that looks like an
// option or the version word too; a lone dash names none. Each file of
// several gets its heading; a file that cannot be opened gets its heading
// and messages, and status 2.
TEST(CommandLineReport, EveryOperandIsAFile) {
    const Inputs inputs;
    const auto not_opened = [](const std::string& name) {
        return NOT_MAPPED + "Could not open input.\nrngscan: " + name +
               ": No such file or directory\n";
    };
    const auto heading = [&](const std::string& word) {
        return "==> " + inputs.resolve(word) + " <==\n";
    };
    const std::string ascending = heading("@ascending") + ASCENDING_TEXT;
    const std::vector<Case> cases{
        {{"@ascending", "@ascending"}, "/dev/null", ascending + "\n" + ascending, "", 0},
        {{"-", "@ascending", "-", "@ascending"}, "/dev/null", ascending + "\n" + ascending, "", 0},
        {{"@ascending", "-"}, "/dev/null", ASCENDING_TEXT, "", 0},
        {{"", ""}, "/dev/null", "==>  <==\n\n==>  <==\n", not_opened("") + not_opened(""), 2},
        {{"@ascending", "-b"}, "/dev/null", ascending + "\n==> -b <==\n", not_opened("-b"), 2},
        {{"@ascending", "--version"},
         "/dev/null",
         ascending + "\n==> --version <==\n",
         not_opened("--version"),
         2},
        {{"-t", "@ascending", "-x"},
         "/dev/null",
         "9," + inputs.resolve("@ascending") + "\n" + ASCENDING_CSV + "9,-x\n",
         not_opened("-x"),
         2},
    };
    check(inputs, cases);
}

// One picture draws one input: -g with several files is refused before any
// is opened (a missing one would give its messages), and no picture is made.
TEST(CommandLine, PictureWithSeveralFilesIsAnError) {
    const Inputs inputs;
    const std::string refused = "Option -g takes one input file.\n" + USAGE;
    const std::string picture = inputs.resolve("@picture.svg");
    const std::vector<Case> cases{
        {{"-g", picture, "@missing", "@ascending"}, "/dev/null", "", refused, 2},
        {{"-s64", "-g", picture, "@ascending", "@ascending"}, "/dev/null", "", refused, 2},
        {{"-tg", picture, "@ascending", "-", "@six"}, "/dev/null", "", refused, 2},
        {{"-g", picture, "-x", "@ascending"}, "/dev/null", "", unknown("-x"), 2},
    };
    check(inputs, cases);
    EXPECT_EQ(read_file(picture), "");
    const ProgramResult one = inputs.run({"-g", picture, "@ascending", "-"}, "/dev/null");
    EXPECT_EQ(one.out, ASCENDING_TEXT);
    EXPECT_EQ(one.status, 0);
    EXPECT_NE(read_file(picture).find("<svg"), std::string::npos);
}

// These need the input unit: an operand that cannot be opened, and an input
// that opens but cannot be read (a directory), which must not pass for an
// empty one. The line under the message names the input and the reason.
TEST(CommandLineReport, InputThatCannotBeOpenedOrRead) {
    const Inputs inputs;
    const auto not_opened = [](const std::string& name) {
        return NOT_MAPPED + "Could not open input.\nrngscan: " + name +
               ": No such file or directory\n";
    };
    const std::string missing = not_opened(inputs.resolve("@missing"));
    const std::string dir = inputs.resolve("@dir");
    const std::vector<Case> cases{
        {{"@missing"}, "@ascending", "", missing, 2},
        {{"-b", "@missing"}, "@ascending", "", missing, 2},
        {{""}, "@ascending", "", not_opened(""), 2},  // the empty word is an operand
        {{"-", ""}, "@ascending", "", not_opened(""), 2},
        {{}, "@dir", "", "Could not read input.\nrngscan: standard input: Is a directory\n", 2},
        {{"@dir"},
         "/dev/null",
         "",
         NOT_MAPPED + "Could not read input.\nrngscan: " + dir + ": Is a directory\n",
         2},
    };
    check(inputs, cases);
}

}  // namespace
}  // namespace rngscan
