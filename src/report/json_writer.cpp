#include "report/json_writer.h"

#include <algorithm>
#include <charconv>
#include <cstddef>

#include "core/total_digits.h"

namespace rngscan {

namespace {

// U+FFFD REPLACEMENT CHARACTER in UTF-8.
constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";

// What a lead byte allows: the length of its sequence and the range of the
// byte after it. The later bytes are 0x80..0xBF in every sequence. The narrow
// second-byte ranges exclude overlong forms (E0, F0), the surrogates (ED) and
// code points above U+10FFFF (F4).
struct Lead {
    std::size_t length;  // 0: the byte never starts a sequence
    unsigned char second_low;
    unsigned char second_high;
};

Lead lead_of(unsigned char byte) {
    if (byte < 0x80) {
        return {1, 0, 0};
    }
    if (byte >= 0xC2 && byte <= 0xDF) {
        return {2, 0x80, 0xBF};
    }
    if (byte == 0xE0) {
        return {3, 0xA0, 0xBF};
    }
    if (byte == 0xED) {
        return {3, 0x80, 0x9F};
    }
    if (byte >= 0xE1 && byte <= 0xEF) {
        return {3, 0x80, 0xBF};
    }
    if (byte == 0xF0) {
        return {4, 0x90, 0xBF};
    }
    if (byte >= 0xF1 && byte <= 0xF3) {
        return {4, 0x80, 0xBF};
    }
    if (byte == 0xF4) {
        return {4, 0x80, 0x8F};
    }
    return {0, 0, 0};
}

// The number of bytes from `at` that belong to one sequence: all of it when
// it is well formed (`well_formed` set), otherwise its maximal ill-formed
// prefix, at least one byte.
std::size_t sequence_at(std::string_view bytes, std::size_t at, bool& well_formed) {
    const Lead lead = lead_of(static_cast<unsigned char>(bytes[at]));
    if (lead.length == 0) {
        well_formed = false;
        return 1;
    }
    std::size_t taken = 1;
    while (taken < lead.length && at + taken < bytes.size()) {
        const auto next = static_cast<unsigned char>(bytes[at + taken]);
        const unsigned char low = taken == 1 ? lead.second_low : 0x80;
        const unsigned char high = taken == 1 ? lead.second_high : 0xBF;
        if (next < low || next > high) {
            break;
        }
        ++taken;
    }
    well_formed = taken == lead.length;
    return taken;
}

void append_escaped(std::string& out, unsigned char byte) {
    switch (byte) {
        case '"':
            out += "\\\"";
            return;
        case '\\':
            out += "\\\\";
            return;
        case '\b':
            out += "\\b";
            return;
        case '\f':
            out += "\\f";
            return;
        case '\n':
            out += "\\n";
            return;
        case '\r':
            out += "\\r";
            return;
        case '\t':
            out += "\\t";
            return;
        default:
            break;
    }
    if (byte < 0x20 || byte == 0x7F) {
        constexpr char HEX[] = "0123456789abcdef";
        out += "\\u00";
        out += HEX[byte >> 4];
        out += HEX[byte & 0xF];
        return;
    }
    out += static_cast<char>(byte);
}

// Printable ASCII other than '"' and '\\': copied as it is.
bool needs_no_care(std::string_view bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 0x20 && byte < 0x7F && byte != '"' && byte != '\\';
    });
}

}  // namespace

void append_json_string(std::string& out, std::string_view bytes) {
    out += '"';
    // Every name and most strings: one copy instead of a walk byte by byte,
    // which a line of the segment map would spend most of its time in.
    if (needs_no_care(bytes)) {
        out += bytes;
        out += '"';
        return;
    }
    std::size_t at = 0;
    while (at < bytes.size()) {
        bool well_formed = false;
        const std::size_t length = sequence_at(bytes, at, well_formed);
        if (!well_formed) {
            out += REPLACEMENT;
        } else if (length == 1) {
            append_escaped(out, static_cast<unsigned char>(bytes[at]));
        } else {
            out += bytes.substr(at, length);
        }
        at += length;
    }
    out += '"';
}

void append_json_name(std::string& out, std::string_view name) {
    if (!out.empty() && out.back() != '{') {
        out += ',';
    }
    append_json_string(out, name);
    out += ':';
}

void append_json_number(std::string& out, double value) {
    // The longest shortest form is 24 characters (-2.2250738585072014e-308).
    char digits[32];
    const std::to_chars_result result = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, result.ptr);
}

void append_json_decimal_string(std::string& out, Total value) {
    out += '"';
    append_total_digits(out, value);
    out += '"';
}

}  // namespace rngscan
