/*
 * Feeds texts to parse_json and checks both outcomes: a good document comes back as a tree of
 * JsonValue nodes, and a malformed one gives an empty optional with the reason in the error
 * string. The two tests share no state.
 */
#include "input/json_value.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rngscan {
namespace {

TEST(JsonValue, ReadsEveryKindOfValue) {
    std::string error;
    const std::optional<JsonValue> value = parse_json(
        " {\"a\" : [true, false, null, -0.5e+3, 12], \"s\":\"q\\\"\\\\\\/\\b\\f\\n\\r\\t"
        "\\u00e9\\ud83d\\ude00\xc3\xa9\", \"o\":{}, \"e\":[]}\r\n",
        error);
    ASSERT_TRUE(value) << error;
    ASSERT_EQ(value->kind, JsonValue::Kind::object);
    const JsonValue* a = value->member("a");
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->items.size(), 5U);
    EXPECT_TRUE(a->items[0].boolean);
    EXPECT_EQ(a->items[1].kind, JsonValue::Kind::boolean);
    EXPECT_FALSE(a->items[1].boolean);
    EXPECT_EQ(a->items[2].kind, JsonValue::Kind::null);
    // A number keeps its spelling in text, so -0.5e+3 is not turned into -500.
    EXPECT_EQ(a->items[3].text, "-0.5e+3");
    EXPECT_EQ(a->items[4].text, "12");
    // Escapes come out as UTF-8: the pair d83d, de00 joins into U+1F600, four bytes, while the raw
    // c3 a9 passes through unchanged.
    EXPECT_EQ(value->member("s")->text, "q\"\\/\b\f\n\r\t\xc3\xa9\xf0\x9f\x98\x80\xc3\xa9");
    EXPECT_EQ(value->member("o")->kind, JsonValue::Kind::object);
    EXPECT_EQ(value->member("e")->kind, JsonValue::Kind::array);
    EXPECT_EQ(value->member("missing"), nullptr);
}

TEST(JsonValue, RefusesWhatJsonDoesNotAllow) {
    struct Case {
        const char* text;
        const char* error;
    };
    // Positions count from 1: in {"a":1,} the brace after the comma is byte 8. Input that ends too
    // early gets no position. A lone surrogate is reported just past its escape, at byte 9 for one
    // starting at byte 3.
    const std::vector<Case> cases = {
        {"", "truncated"},
        {"{\"a\":1", "truncated"},
        {"{\"a\":[1,2", "truncated"},
        {"{\"a\":\"bc", "truncated"},
        {"{\"a\":\"\\u00", "truncated"},
        {"{\"a\":tru", "truncated"},
        {"{\"a\":1,}", "expected '\"' at byte 8"},
        {"[1,]", "not a JSON value at byte 4"},
        {"{'a':1}", "expected '\"' at byte 2"},
        {"{\"a\" 1}", "expected ':' at byte 6"},
        {"[01]", "expected ',' at byte 3"},
        {"[1.]", "not a JSON value at byte 4"},
        {"[+1]", "not a JSON value at byte 2"},
        {"[.5]", "not a JSON value at byte 2"},
        {"[1e]", "not a JSON value at byte 4"},
        {"[nul]", "not a JSON value at byte 5"},
        {"[\"a\tb\"]", "control character in a string at byte 4"},
        {"[\"\\x\"]", "bad escape at byte 4"},
        {"[\"\\u12g4\"]", "bad \\u escape at byte 7"},
        {"[\"\\udc00\"]", "lone surrogate at byte 9"},
        {"[\"\\ud800x\"]", "lone surrogate at byte 9"},
        {"{\"a\":1,\"a\":2}", "duplicate member \"a\" at byte 8"},
        {"{} {}", "garbage after the value at byte 4"},
        {"[[[[[[[[[[[[[[[[[1]]]]]]]]]]]]]]]]]", "nested too deeply at byte 17"},
        {"// comment\n{}", "not a JSON value at byte 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Fresh for each case, so no earlier message can satisfy the comparison.
        std::string error;
        EXPECT_FALSE(parse_json(c.text, error));
        EXPECT_EQ(error, c.error);
    }
}

}  // namespace
}  // namespace rngscan
