/*
 * Exercises the JSON reader and writer through parse and write. It covers each failure phrase
 * parse gives, texts read and written back to show what is accepted and how it is normalized,
 * objects with repeated names, and kind-checked accessors. It also covers number_of on numbers and
 * numeric strings, and the writer's rules for numbers, strings and layout. The reread and nested
 * helpers turn each case into one comparable string, so most tests are tables of input and
 * expected text. The layout they pin joins array elements with ",\r\n" and object pairs with ", ",
 * with ": " after each name.
 */
#include "online/json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tavelin::json {
namespace {

// write appends to what the string already holds, as the last layout test shows, so a fresh string
// yields the value's text alone.
std::string written(const JsonValue& value) {
    std::string out;
    write(value, out);
    return out;
}

// The text read and written back, or the failure phrase in brackets.
std::string reread(std::string_view text) {
    // A refusal comes back as its phrase in brackets, so one table column can expect either
    // rewritten text or a failure.
    Parsed parsed = parse(text);
    if (!parsed.value) return "(" + parsed.failure + ")";
    return written(*parsed.value);
}

// nested(2, "1") gives "[[1]]"; depth counts the brackets on each side.
std::string nested(int depth, std::string_view inner) {
    return std::string(depth, '[') + std::string(inner) + std::string(depth, ']');
}

TEST(Json, EveryFailurePhrase) {
    struct Case {
        std::string text;
        std::string phrase;
    };
    // Each phrase names the first problem found. Empty or blank text, a sign or point before any
    // digit, and a trailing comma all read as a missing value. A byte-order mark after white space
    // is refused, and one after a value counts as more text. A value inside more than 100
    // containers is refused. nested(100, "1") reads but nested(101, "1") does not, and an object
    // around 100 arrays puts the 1 inside 101.
    const Case cases[] = {
        {"", "a value was expected"},
        {" \t\r\n ", "a value was expected"},
        {"+1", "a value was expected"},
        {".5", "a value was expected"},
        {"[1,]", "a value was expected"},
        {"\xEF\xBB\xBF \xEF\xBB\xBF{}", "a value was expected"},  // a mark after white space
        {"-", "\"-\" is not a number"},
        {"1.2.3", "\"1.2.3\" is not a number"},
        {"[1e+]", "\"1e+\" is not a number"},
        {"nul", "\"null\" was expected"},
        {"[tru]", "\"true\" was expected"},
        {"fals", "\"false\" was expected"},
        {"[1 2]", "a comma or ] was expected"},
        {"[1", "a comma or ] was expected"},
        {"{\"a\": 1 \"b\": 2}", "a comma or } was expected"},
        {"{\"a\": 1", "a comma or } was expected"},
        {"{\"a\" 1}", "a colon was expected"},
        {"{\"a\"", "a colon was expected"},
        {"{\"a\": 1,}", "a name in quotation marks was expected"},
        {"{a: 1}", "a name in quotation marks was expected"},
        {"{", "a name in quotation marks was expected"},
        {"\"abc", "a string has no closing quotation mark"},
        {"\"\\uD83D\"", "half of a character is missing"},
        {"\"\\uD83D", "half of a character is missing"},
        {"\"\\uD83Dx\"", "half of a character is missing"},
        {"\"\\uD83D\\n\"", "half of a character is missing"},
        {"\"\\uD83D\\u12\"", "a \\u code is not four hex digits"},
        {"\"\\u12G4\"", "a \\u code is not four hex digits"},
        {"\"\\u12", "a \\u code is not four hex digits"},
        {"\"\\x\"", "an unknown \\ code was found"},
        {"\"\\", "an unknown \\ code was found"},
        {"truex", "there was more after the end"},
        {"12abc", "there was more after the end"},
        {"[] \xEF\xBB\xBF", "there was more after the end"},
        {nested(101, "1"), "it is nested too deeply"},
        {"{\"a\": " + nested(100, "1") + "}", "it is nested too deeply"},
    };
    for (const Case& c : cases) {
        Parsed parsed = parse(c.text);
        EXPECT_FALSE(parsed.value) << c.text;
        EXPECT_EQ(parsed.failure, c.phrase) << c.text;
    }
}

TEST(Json, ValuesReadAndWrittenBack) {
    struct Case {
        std::string text;
        std::string again;
    };
    // Beyond strict JSON, the reader accepts leading zeros, a point with no digits after it, a
    // fraction with no integer part, raw control characters, repeated leading byte-order marks and
    // the listed white space. 1e400 becomes infinity, written as null, and 1e-400 becomes 0.
    // 123456789012345678 isn't exact in a double, so it comes back as 123456789012345680. A lone
    // low surrogate and ill-formed bytes are replaced with the same three bytes rather than
    // refused. nested(101, "") reads because no value sits that deep.
    const Case cases[] = {
        {"null", "null"},
        {" true ", "true"},
        {"false", "false"},
        {"007", "7"},
        {"-0", "-0"},
        {"1.", "1"},
        {"-.5", "-0.5"},
        {"2.e3", "2000"},
        {"1E2", "100"},
        {"1e400", "null"},  // infinity
        {"-1e400", "null"},
        {"1e-400", "0"},
        {"0.1", "0.1"},
        {"123456789012345678", "123456789012345680"},
        {"[]", "[]"},
        {"{}", "{}"},
        {"[ 1 , [2] ,{} ]", "[1,\r\n[2],\r\n{}]"},
        {"{\"a\":{\"b\":[]}}", "{\"a\": {\"b\": []}}"},
        {"\"\\\"\\\\\\/\\b\\f\\n\\r\\t\"", "\"\\\"\\\\/\\u0008\\u000c\\n\\r\\t\""},
        {"\"raw\ttab and\nline\"", "\"raw\\ttab and\\nline\""},
        {"\"\\u00e9\\u00E9\"", "\"\xC3\xA9\xC3\xA9\""},
        {"\"\\uD83D\\uDE00\"", "\"\xF0\x9F\x98\x80\""},
        {"\"\\uDE00\"", "\"\xEF\xBF\xBD\""},  // a lone low surrogate
        {"\"\\u0000\"", "\"\\u0000\""},
        {"\"a\xFF"
         "b\"",
         "\"a\xEF\xBF\xBD"
         "b\""},                               // ill-formed bytes
        {"\xEF\xBB\xBF\xEF\xBB\xBF{}", "{}"},  // two byte-order marks
        {"\xE3\x80\x80[\xC2\xA0"
         "1\xE2\x80\xA8]",
         "[1]"},  // Unicode white space
        {nested(100, "1"), nested(100, "1")},
        {nested(101, ""), nested(101, "")},  // the innermost array holds no value
    };
    for (const Case& c : cases) EXPECT_EQ(reread(c.text), c.again) << c.text;
}

TEST(Json, RepeatedNamesKeepTheirOrderAndTheFirstWins) {
    // Pairs are kept as a list, so all three stay in order and are written back. get returns the
    // first "a", and lookup is case-sensitive.
    Parsed parsed = parse("{\"a\": 1, \"b\": \"x\", \"a\": 2}");
    ASSERT_TRUE(parsed.value);
    const JsonValue& object = *parsed.value;
    ASSERT_TRUE(object.as_object());
    ASSERT_EQ(object.as_object()->size(), 3u);
    ASSERT_TRUE(object.get("a"));
    EXPECT_EQ(object.get("a")->as_number(), 1);
    EXPECT_EQ(object.get("b")->as_str(), "x");
    EXPECT_FALSE(object.get("A"));
    EXPECT_EQ(written(object), "{\"a\": 1, \"b\": \"x\", \"a\": 2}");
}

TEST(Json, AccessorsTakeValuesByKind) {
    Parsed parsed = parse("{\"name\": 5, \"name\": \"later\", \"list\": [1], \"text\": \"t\"}");
    ASSERT_TRUE(parsed.value);
    const JsonValue& object = *parsed.value;
    // A value of another kind counts as absent; the later pair is never used.
    EXPECT_FALSE(object.get("name")->as_str());
    EXPECT_EQ(object.get("text")->as_str(), "t");
    ASSERT_TRUE(object.get("list")->as_array());
    EXPECT_EQ(object.get("list")->as_array()->size(), 1u);
    EXPECT_FALSE(object.get("text")->as_array());
    // get on an array finds nothing; it does not look inside the elements.
    EXPECT_FALSE(object.get("list")->get("name"));
    EXPECT_FALSE(object.as_str());

    Parsed list = parse("[true, 2, null]");
    ASSERT_TRUE(list.value);
    // Each accessor gives nothing for any other kind, so true is not the number 1 and 2 is not a
    // boolean.
    const auto& elements = *list.value->as_array();
    EXPECT_EQ(elements[0].as_bool(), true);
    EXPECT_FALSE(elements[0].as_number());
    EXPECT_EQ(elements[1].as_number(), 2);
    EXPECT_FALSE(elements[1].as_bool());
    EXPECT_EQ(elements[2].kind(), JsonKind::Null);
    EXPECT_FALSE(elements[2].as_object());
}

TEST(Json, NumberOfNumbersAndNumericTexts) {
    struct Case {
        JsonValue value;
        std::optional<double> number;
    };
    // number_of takes a number value as it is. A string counts only when its whole text, white
    // space around it aside, is a decimal number; a sign, an exponent, Infinity and NaN are read.
    // Units, hex, nan(...) and empty text give nothing, as does any other kind.
    const Case cases[] = {
        {JsonValue::of_number(3.5), 3.5},
        {JsonValue::of_string(" 12.5\t"), 12.5},
        {JsonValue::of_string("+5"), 5},
        {JsonValue::of_string("-1e3"), -1000},
        {JsonValue::of_string("Infinity"), std::numeric_limits<double>::infinity()},
        {JsonValue::of_string("12 g"), std::nullopt},
        {JsonValue::of_string("nan(1)"), std::nullopt},
        {JsonValue::of_string("0x10"), std::nullopt},
        {JsonValue::of_string(""), std::nullopt},
        {JsonValue::of_bool(true), std::nullopt},
        {JsonValue(), std::nullopt},
        {JsonValue::of_array({JsonValue::of_number(1)}), std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(number_of(c.value), c.number) << written(c.value);
    // NaN never equals itself, so it is checked with isnan instead of in the table.
    auto nan = number_of(JsonValue::of_string("NaN"));
    ASSERT_TRUE(nan);
    EXPECT_TRUE(std::isnan(*nan));
}

TEST(Json, NumbersAreWrittenShortestWithoutExponent) {
    struct Case {
        double value;
        std::string text;
    };
    // No exponent is ever written: 1e-7 becomes seven decimal places and 1e21 twenty-two digits.
    // NaN and both infinities have no JSON form and are written as null.
    const Case cases[] = {
        {3, "3"},
        {2.0, "2"},
        {0.1, "0.1"},
        {-0.0, "-0"},
        {1e-7, "0.0000001"},
        {1e21, "1000000000000000000000"},
        {-2.5, "-2.5"},
        {std::numeric_limits<double>::quiet_NaN(), "null"},
        {-std::numeric_limits<double>::infinity(), "null"},
    };
    for (const Case& c : cases) EXPECT_EQ(written(JsonValue::of_number(c.value)), c.text);

    // Whatever digits a large or tiny value gets, they read back to the same double.
    const double hard[] = {1e23, 0.1 + 0.2, 5e-324, std::numeric_limits<double>::max(),
                           123456.789e-20};
    // Each value is written, checked for no e or E, and parsed back. The digits must round-trip
    // exactly, even for the largest double and the smallest subnormal.
    for (double value : hard) {
        std::string text = written(JsonValue::of_number(value));
        EXPECT_EQ(text.find_first_of("eE"), std::string::npos) << text;
        Parsed back = parse(text);
        ASSERT_TRUE(back.value) << text;
        EXPECT_EQ(back.value->as_number(), value) << text;
    }
}

TEST(Json, StringsEscapeOnlyWhatTheyMust) {
    std::string all_controls;
    for (char c = 1; c < 0x20; ++c) all_controls += c;
    std::string text = written(JsonValue::of_string(std::string("\0", 1) + all_controls));
    EXPECT_EQ(text,
              "\"\\u0000\\u0001\\u0002\\u0003\\u0004\\u0005\\u0006\\u0007\\u0008\\t\\n\\u000b"
              "\\u000c\\r\\u000e\\u000f\\u0010\\u0011\\u0012\\u0013\\u0014\\u0015\\u0016\\u0017"
              "\\u0018\\u0019\\u001a\\u001b\\u001c\\u001d\\u001e\\u001f\"");
    // Slash, byte 0x7F and multi-byte UTF-8 pass through unchanged. Only the quotation mark and
    // backslash are escaped.
    EXPECT_EQ(written(JsonValue::of_string("a/b\x7F \"q\" \\ caf\xC3\xA9")),
              "\"a/b\x7F \\\"q\\\" \\\\ caf\xC3\xA9\"");
}

TEST(Json, TheWritersLayoutByteForByte) {
    JsonValue value = JsonValue::of_object({
        {"a", JsonValue::of_array({JsonValue::of_number(1), JsonValue::of_number(2)})},
        {"b", JsonValue::of_string("x")},
    });
    std::string text = written(value);
    EXPECT_EQ(text, "{\"a\": [1,\r\n2], \"b\": \"x\"}");
    // The 24 bytes pin the \r\n between array elements and the single spaces after the colon and
    // comma.
    EXPECT_EQ(text.size(), 24u);

    std::string out = "kept ";
    write(JsonValue(), out);
    EXPECT_EQ(out, "kept null");
}

}  // namespace
}  // namespace tavelin::json
