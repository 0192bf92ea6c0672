// A strict reader of one JSON text into a tree, for the records this program
// reads back (its own states): RFC 8259 grammar only, no comments, no
// trailing commas, no duplicate member names, nothing after the value.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rngscan {

struct JsonValue {
    enum class Kind { null, boolean, number, string, array, object };
    Kind kind = Kind::null;
    bool boolean = false;
    // A string's decoded UTF-8, or a number's text as written (read exactly
    // by whoever knows its type).
    std::string text;
    // An array's items; an object's member values, in written order, with
    // their names beside them (a vector of the incomplete type is allowed, a
    // pair holding it is not).
    std::vector<JsonValue> items;
    std::vector<std::string> names;

    // The member `name` of an object; nullptr when there is none.
    const JsonValue* member(std::string_view name) const;
};

// Parses `text` as one JSON value. On a fault: nothing, and `error` says what
// and where ("truncated" when the text ends inside the value).
std::optional<JsonValue> parse_json(std::string_view text, std::string& error);

}  // namespace rngscan
