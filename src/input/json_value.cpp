/*
 * Turns one JSON text into a tree of JsonValue by recursive descent, or refuses it with a reason.
 * The parsing methods share one cursor, at_, and each leaves it just past what it has taken. A
 * refusal goes through fail, which records the message and throws; document alone catches it, so
 * the methods between need no error returns. Numbers are kept as their text, and an object's names
 * and values as parallel lists that member searches.
 */
#include "input/json_value.h"

#include <cstdint>

namespace rngscan {

namespace {

// Deeper than any record this program writes; a bound keeps a hostile line
// from exhausting the stack.
constexpr int MAX_DEPTH = 16;

// Carries nothing: the message is already in error_ when this is thrown, and the throw only
// unwinds the recursion.
struct Fault {};

class Parser {
  public:
    // Holds a view of the text and a reference to the caller's string, so both must outlive the
    // parser. The string is written only on failure.
    Parser(std::string_view text, std::string& error) : text_(text), error_(error) {}

    std::optional<JsonValue> document() {
        try {
            JsonValue value;
            skip_space();
            parse_value(value, 0);
            skip_space();
            // One value must fill the whole text, apart from white space around it; a second value
            // on the same line is refused here.
            if (at_ != text_.size()) {
                fail("garbage after the value");
            }
            return value;
        } catch (const Fault&) {
            return std::nullopt;
        }
    }

  private:
    // Positions count from 1: in {"a" 1} the colon is missed at index 5, which gives "expected ':'
    // at byte 6". With the cursor at the end, `what` is dropped and the text is called truncated,
    // whichever step noticed it.
    [[noreturn]] void fail(std::string_view what) {
        if (at_ >= text_.size()) {
            error_ = "truncated";
        } else {
            error_ = std::string(what) + " at byte " + std::to_string(at_ + 1);
        }
        throw Fault{};
    }

    // The guarded way to look at the next byte: it fails at the end of the text, so callers may
    // compare the result without a bounds check of their own.
    char peek() {
        if (at_ >= text_.size()) {
            fail("truncated");
        }
        return text_[at_];
    }

    void expect(char c) {
        if (peek() != c) {
            fail(std::string("expected '") + c + "'");
        }
        ++at_;
    }

    void skip_space() {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' ||
                                      text_[at_] == '\n' || text_[at_] == '\r')) {
            ++at_;
        }
    }

    void literal(std::string_view word) {
        for (char c : word) {
            if (peek() != c) {
                fail("not a JSON value");
            }
            ++at_;
        }
    }

    // Picks the form by the first byte and fills `value`, which must be newly made: "null" sets no
    // kind and "false" does not touch the boolean, so both rely on the initial state. `depth`
    // counts the objects and arrays already open around the value.
    void parse_value(JsonValue& value, int depth) {
        switch (peek()) {
            case '{':
                parse_object(value, depth + 1);
                return;
            case '[':
                parse_array(value, depth + 1);
                return;
            case '"':
                value.kind = JsonValue::Kind::string;
                parse_string(value.text);
                return;
            case 't':
                literal("true");
                value.kind = JsonValue::Kind::boolean;
                value.boolean = true;
                return;
            case 'f':
                literal("false");
                value.kind = JsonValue::Kind::boolean;
                return;
            case 'n':
                literal("null");
                return;
            // Anything else is tried as a number, so a stray byte, such as the ']' after a
            // trailing comma, is refused by digits.
            default:
                value.kind = JsonValue::Kind::number;
                parse_number(value.text);
                return;
        }
    }

    void parse_object(JsonValue& value, int depth) {
        if (depth > MAX_DEPTH) {
            fail("nested too deeply");
        }
        // Set before the first name is read: member returns null for any other kind, and the
        // duplicate check below would then find nothing.
        value.kind = JsonValue::Kind::object;
        expect('{');
        skip_space();
        if (peek() == '}') {
            ++at_;
            return;
        }
        for (;;) {
            skip_space();
            std::string name;
            const std::size_t name_at = at_;
            parse_string(name);
            if (value.member(name) != nullptr) {
                // Steps back to the opening quote, so that the message points at the repeated name
                // and not behind it.
                at_ = name_at;
                fail("duplicate member \"" + name + "\"");
            }
            skip_space();
            expect(':');
            skip_space();
            // The name and its value are added together, which keeps names[i] matched to items[i]
            // as member expects.
            value.names.push_back(std::move(name));
            value.items.emplace_back();
            parse_value(value.items.back(), depth);
            skip_space();
            if (peek() == '}') {
                ++at_;
                return;
            }
            // After a comma the loop wants another name, so a trailing comma before '}' fails at
            // the missing quote.
            expect(',');
        }
    }

    void parse_array(JsonValue& value, int depth) {
        if (depth > MAX_DEPTH) {
            fail("nested too deeply");
        }
        value.kind = JsonValue::Kind::array;
        expect('[');
        skip_space();
        if (peek() == ']') {
            ++at_;
            return;
        }
        // Most arrays of a state are pairs [cell, count]: one allocation
        // instead of two for each.
        value.items.reserve(2);
        for (;;) {
            skip_space();
            value.items.emplace_back();
            parse_value(value.items.back(), depth);
            skip_space();
            if (peek() == ']') {
                ++at_;
                return;
            }
            expect(',');
        }
    }

    static bool is_digit(char c) { return c >= '0' && c <= '9'; }

    void digits() {
        if (!is_digit(peek())) {
            fail("not a JSON value");
        }
        while (at_ < text_.size() && is_digit(text_[at_])) {
            ++at_;
        }
    }

    // Checks the form and copies the characters unconverted, so no digit is lost to rounding or
    // overflow here.
    void parse_number(std::string& out) {
        const std::size_t start = at_;
        if (peek() == '-') {
            ++at_;
        }
        // A leading zero ends the integer part. In 007 only the first 0 is taken, and the caller
        // refuses the next one.
        if (peek() == '0') {
            ++at_;
        } else {
            digits();
        }
        if (at_ < text_.size() && text_[at_] == '.') {
            ++at_;
            digits();
        }
        if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
            ++at_;
            if (peek() == '+' || peek() == '-') {
                ++at_;
            }
            digits();
        }
        // A number that reaches the end of the text may have been cut short.
        if (at_ == text_.size()) {
            fail("truncated");
        }
        out.assign(text_.substr(start, at_ - start));
    }

    // Reads exactly four hex digits, the first the highest: 00e9 gives 14 * 16 + 9 = 233.
    unsigned hex4() {
        unsigned code = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = peek();
            unsigned digit = 0;
            if (c >= '0' && c <= '9') {
                digit = static_cast<unsigned>(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                digit = static_cast<unsigned>(c - 'a' + 10);
            } else if (c >= 'A' && c <= 'F') {
                digit = static_cast<unsigned>(c - 'A' + 10);
            } else {
                fail("bad \\u escape");
            }
            code = code * 16 + digit;
            ++at_;
        }
        return code;
    }

    // Writes a code point in one to four bytes, the lead byte holding the top bits and each later
    // byte six more: 0x20AC becomes E2 82 AC. Surrogates must be joined or refused before this
    // call, as escape does.
    static void append_utf8(std::string& out, std::uint32_t code) {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    // Called with the cursor just past the backslash.
    void escape(std::string& out) {
        const char c = peek();
        ++at_;
        switch (c) {
            case '"':
            case '\\':
            case '/':
                out += c;
                return;
            case 'b':
                out += '\b';
                return;
            case 'f':
                out += '\f';
                return;
            case 'n':
                out += '\n';
                return;
            case 'r':
                out += '\r';
                return;
            case 't':
                out += '\t';
                return;
            case 'u':
                break;
            default:
                // Back onto the offending character, so that the message gives its position.
                --at_;
                fail("bad escape");
        }
        std::uint32_t code = hex4();
        // A low half may only follow a high one, which is read together with it below.
        if (code >= 0xDC00 && code <= 0xDFFF) {
            fail("lone surrogate");
        }
        if (code >= 0xD800 && code <= 0xDBFF) {
            if (peek() != '\\') {
                fail("lone surrogate");
            }
            ++at_;
            if (peek() != 'u') {
                fail("lone surrogate");
            }
            ++at_;
            const std::uint32_t low = hex4();
            if (low < 0xDC00 || low > 0xDFFF) {
                fail("lone surrogate");
            }
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        }
        append_utf8(out, code);
    }

    void parse_string(std::string& out) {
        expect('"');
        for (;;) {
            // Runs of plain bytes are copied at once: most strings are digits.
            std::size_t run = at_;
            // The cast matters where char is signed: bytes of 0x80 and above would be negative
            // there, and UTF-8 text would be taken for control characters.
            while (run < text_.size() && text_[run] != '"' && text_[run] != '\\' &&
                   static_cast<unsigned char>(text_[run]) >= 0x20) {
                ++run;
            }
            out.append(text_.substr(at_, run - at_));
            at_ = run;
            const char c = peek();
            if (c == '"') {
                ++at_;
                return;
            }
            if (c == '\\') {
                ++at_;
                escape(out);
                continue;
            }
            // Only a byte below 0x20 gets here, since peek has already failed if the text ended
            // inside the string.
            fail("control character in a string");
        }
    }

    std::string_view text_;
    std::string& error_;
    std::size_t at_ = 0;
};

}  // namespace

// Null both for an absent name and for a value that is no object. The pointer leads into items, so
// it lasts only while that list is left unchanged.
const JsonValue* JsonValue::member(std::string_view name) const {
    if (kind != Kind::object) {
        return nullptr;
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name) {
            return &items[i];
        }
    }
    return nullptr;
}

std::optional<JsonValue> parse_json(std::string_view text, std::string& error) {
    return Parser(text, error).document();
}

}  // namespace rngscan
