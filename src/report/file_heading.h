// What names each file's part of a run over several files: a heading line
// in the text form, a record in CSV. (A JSON line names its input itself.)
#pragma once

#include <string>

#include "report/report_format.h"

namespace rngscan {

// "==> NAME <==" and a newline. A name may hold any byte but NUL, so the
// bytes that could start a line of their own or redraw one on a terminal
// (controls and DEL) are written as escapes, and so is the backslash that
// begins them: \\, \t, \n, \r, and \xHH (lower-case hex) for the rest.
std::string text_heading(const char* name);

// The record "9,NAME" and a newline; the name is quoted, its quotes
// doubled, when it holds a comma, a double quote, CR or LF.
std::string csv_file_record(const char* name);

// The heading or record of `name` in the form `format` asks for (none for
// JSON), after an empty line in text form unless it is the run's first.
std::string file_heading(const ReportFormat& format, const char* name, bool first);

}  // namespace rngscan
