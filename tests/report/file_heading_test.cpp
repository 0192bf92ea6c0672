// What names each file of a run over several: the text heading, whose
// escapes leave no way for a name to start a line of its own or to pass for
// another name, and the CSV record, quoted as RFC 4180 has it.
#include "report/file_heading.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rngscan {
namespace {

struct NameCase {
    std::string name;
    std::string text;  // the heading without its "==> " and " <==\n"
    std::string csv;   // the record without its "9," and newline
};

const std::vector<NameCase> NAMES{
    {"random.bin", "random.bin", "random.bin"},
    {"", "", ""},
    {"a b", "a b", "a b"},
    {"dir/x <==", "dir/x <==", "dir/x <=="},
    {"a\nEntropy = 8.000000 bits per byte.", "a\\nEntropy = 8.000000 bits per byte.",
     "\"a\nEntropy = 8.000000 bits per byte.\""},
    {"tab\there", "tab\\there", "tab\there"},
    {"cr\rlf\n", "cr\\rlf\\n", "\"cr\rlf\n\""},
    // An escape written in the name stays apart from the byte it stands for.
    {"back\\nslash", "back\\\\nslash", "back\\nslash"},
    {std::string("\x01\x1b[2K\x1f\x7f", 7), "\\x01\\x1b[2K\\x1f\\x7f",
     std::string("\x01\x1b[2K\x1f\x7f", 7)},
    {"caf\xc3\xa9 \xff", "caf\xc3\xa9 \xff", "caf\xc3\xa9 \xff"},
    {"a,b", "a,b", "\"a,b\""},
    {"say \"hi\"", "say \"hi\"", "\"say \"\"hi\"\"\""},
    {"\"", "\"", "\"\"\"\""},
};

TEST(FileHeading, NamesEscapedInTextQuotedInCsv) {
    for (const NameCase& c : NAMES) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(text_heading(c.name.c_str()), "==> " + c.text + " <==\n");
        EXPECT_EQ(csv_file_record(c.name.c_str()), "9," + c.csv + "\n");
        // One line, whatever the name holds.
        const std::string heading = text_heading(c.name.c_str());
        EXPECT_EQ(heading.find('\n'), heading.size() - 1);
        EXPECT_EQ(heading.find('\r'), std::string::npos);
    }
}

// Text headings after the first are set off by an empty line, as the
// reports are; JSON lines name their input themselves.
TEST(FileHeading, FormChoosesTheHeading) {
    ReportFormat text;
    ReportFormat csv;
    csv.csv_output = true;
    ReportFormat json;
    json.json_output = true;
    EXPECT_EQ(file_heading(text, "a\n", true), "==> a\\n <==\n");
    EXPECT_EQ(file_heading(text, "a\n", false), "\n==> a\\n <==\n");
    EXPECT_EQ(file_heading(csv, "a\n", true), "9,\"a\n\"\n");
    EXPECT_EQ(file_heading(csv, "a\n", false), "9,\"a\n\"\n");
    EXPECT_EQ(file_heading(json, "a\n", false), "");
}

}  // namespace
}  // namespace rngscan
