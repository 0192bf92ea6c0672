/*
 * Builds the line that introduces one file's part of the output. file_heading picks the form from
 * the format flags, JSON before CSV before text; the text form protects the name byte by byte with
 * escapes, the CSV form by quoting it as a whole.
 */
#include "report/file_heading.h"

#include <string_view>

namespace rngscan {

namespace {

constexpr char HEX_DIGITS[] = "0123456789abcdef";
constexpr unsigned char DELETE = 0x7f;

void append_escaped(std::string& out, unsigned char byte) {
    switch (byte) {
        case '\\':
            out += "\\\\";
            return;
        case '\t':
            out += "\\t";
            return;
        case '\n':
            out += "\\n";
            return;
        case '\r':
            out += "\\r";
            return;
        default:
            break;
    }
    // The byte is unsigned, so those from 0x80 up, as in UTF-8 names, fail both tests and go out
    // unchanged. 0x1b becomes \x1b: the high nibble gives 1, the low one b.
    if (byte < 0x20 || byte == DELETE) {
        out += "\\x";
        out += HEX_DIGITS[byte >> 4];
        out += HEX_DIGITS[byte & 0xf];
        return;
    }
    out += static_cast<char>(byte);
}

}  // namespace

std::string text_heading(const char* name) {
    std::string out = "==> ";
    for (const char* p = name; *p != '\0'; ++p) {
        append_escaped(out, static_cast<unsigned char>(*p));
    }
    out += " <==\n";
    return out;
}

std::string csv_file_record(const char* name) {
    const std::string_view text(name);
    std::string out = "9,";
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
        out += text;
    } else {
        out += '"';
        for (const char c : text) {
            out += c;
            if (c == '"') {
                out += '"';
            }
        }
        out += '"';
    }
    out += '\n';
    return out;
}

std::string file_heading(const ReportFormat& format, const char* name, bool first) {
    if (format.json_output) {
        return {};
    }
    if (format.csv_output) {
        return csv_file_record(name);
    }
    return (first ? "" : "\n") + text_heading(name);
}

}  // namespace rngscan
