/*
 * Checks the UTF-8 helpers with table-driven cases: strict validation, lossy decoding that puts
 * U+FFFD in place of bad bytes, byte order mark handling, line splitting at LF with an optional CR
 * before it, CR LF conversion for output, and encoding and decoding single code points in both
 * directions. Each table row carries its own label, which is streamed into the failure message so
 * that a failing case names itself.
 */
#include "foundation/utf8.h"

#include <gtest/gtest.h>

namespace tavelin::utf8 {
namespace {

TEST(Utf8, StrictCheck) {
    struct Case {
        std::string_view bytes;
        bool valid;
        const char* what;
    };
    using namespace std::string_view_literals;
    // A hex escape takes every hex digit that follows it, so "\xFF\xFE" is closed before "a";
    // written as one literal, the escape would swallow the "a". The sv suffix then applies to the
    // whole joined literal, which keeps its embedded NUL.
    const Case cases[] = {
        {"", true, "empty"},
        {"plain ASCII\r\n", true, "ASCII"},
        {"\0"sv, true, "NUL is a character"},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", true, "two, three and four bytes"},
        {"\xEF\xBF\xBF\xF4\x8F\xBF\xBF", true, "U+FFFF and U+10FFFF"},
        {"\xC3", false, "truncated at the end"},
        {"\xE2\x82", false, "truncated three-byte"},
        {"\x80", false, "stray continuation byte"},
        {"\xC0\x80", false, "overlong NUL"},
        {"\xC1\xBF", false, "overlong two-byte"},
        {"\xE0\x80\x80", false, "overlong three-byte"},
        {"\xF0\x80\x80\x80", false, "overlong four-byte"},
        {"\xED\xA0\x80", false, "surrogate"},
        {"\xF4\x90\x80\x80", false, "above U+10FFFF"},
        {"\xF5\x80\x80\x80", false, "lead byte F5"},
        {"\xFF\xFE"
         "a\0"sv,
         false, "UTF-16 text"},
        {"ok \xE9t\xE9", false, "Latin-1 text"},
    };
    // Streaming c.what into the failure message makes a failing row report its label, not just two
    // booleans.
    for (const Case& c : cases) EXPECT_EQ(is_valid(c.bytes), c.valid) << c.what;
    // The failure sentence is checked word for word, so any change to its wording fails here.
    EXPECT_EQ(invalid_message, "stream did not contain valid UTF-8");
}

// A truncated but otherwise correct sequence counts as one part, so F0 9F 98 gives one mark. A
// lead byte followed by a non-continuation byte also gives one mark, and the next byte is read
// again, which is why the "(" survives. C0 cannot start any sequence and ED cannot be followed by
// A0, so each of their bytes gets its own mark.
TEST(Utf8, LossyDecodingReplacesEachIllFormedPart) {
    struct Case {
        std::string_view bytes;
        std::string_view text;
    };
    const Case cases[] = {
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        {"caf\xE9", "caf\xEF\xBF\xBD"},
        {"a\xF0\x9F\x98", "a\xEF\xBF\xBD"},                        // one mark for a cut sequence
        {"\xE2\x28\xA1", "\xEF\xBF\xBD(\xEF\xBF\xBD"},             // the "(" survives
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong: each byte
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate: each byte
        {"\xF0\x9F\x98\x80!", "\xF0\x9F\x98\x80!"},
    };
    for (const Case& c : cases) EXPECT_EQ(decode_lossy(c.bytes), c.text);
}

// Any run of leading EF BB BF is removed, while one in the middle stays. An incomplete EF BB is
// kept. The UTF-16 check needs both bytes, FF FE or FE FF, so a single FF is not enough.
TEST(Utf8, ByteOrderMarks) {
    EXPECT_EQ(skip_byte_order_marks("\xEF\xBB\xBFtext"), "text");
    EXPECT_EQ(skip_byte_order_marks("\xEF\xBB\xBF\xEF\xBB\xBF\xEF\xBB\xBFtext"), "text");
    EXPECT_EQ(skip_byte_order_marks("te\xEF\xBB\xBFxt"), "te\xEF\xBB\xBFxt");
    EXPECT_EQ(skip_byte_order_marks("\xEF\xBB"), "\xEF\xBB");
    EXPECT_EQ(skip_byte_order_marks(""), "");
    EXPECT_TRUE(starts_with_utf16_bom("\xFF\xFEh"));
    EXPECT_TRUE(starts_with_utf16_bom("\xFE\xFF"));
    EXPECT_FALSE(starts_with_utf16_bom("\xEF\xBB\xBF"));
    EXPECT_FALSE(starts_with_utf16_bom("\xFF"));
}

// A final LF does not add an empty last line, yet "\n" alone gives one empty line. Only a single
// CR directly before the LF is removed, so "a\r\r\n" keeps one CR.
TEST(Utf8, LinesSplitAtLfWithOptionalCr) {
    using Lines = std::vector<std::string_view>;
    struct Case {
        std::string_view text;
        Lines lines;
    };
    const Case cases[] = {
        {"", {}},
        {"one", {"one"}},
        {"one\n", {"one"}},
        {"one\r\ntwo\r\n", {"one", "two"}},
        {"one\ntwo", {"one", "two"}},
        {"one\r\n\r\nthree", {"one", "", "three"}},
        {"\n", {""}},
        {"\n\n", {"", ""}},
        {"a\rb\n", {"a\rb"}},  // a CR alone does not end a line
        {"a\r", {"a\r"}},
        {"a\r\r\n", {"a\r"}},
    };
    for (const Case& c : cases) EXPECT_EQ(split_lines(c.text), c.lines) << '"' << c.text << '"';
}

TEST(Utf8, LinesKnowWhereTheyStart) {
    // "first\r\n" takes bytes 0 to 6, so the empty second line is the lone LF at 7, and "third"
    // begins at 8. Line numbers count from 1.
    std::string_view text = "first\r\n\nthird\n";
    std::vector<Line> lines = split_lines_with_positions(text);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].text, "first");
    EXPECT_EQ(lines[0].start, 0u);
    EXPECT_EQ(lines[0].number, 1u);
    EXPECT_EQ(lines[1].text, "");
    EXPECT_EQ(lines[1].start, 7u);
    EXPECT_EQ(lines[1].number, 2u);
    EXPECT_EQ(lines[2].text, "third");
    EXPECT_EQ(lines[2].start, 8u);
    EXPECT_EQ(lines[2].number, 3u);
}

// A CR is added only before an LF that lacks one, and text without a final LF gets none.
TEST(Utf8, CrLfForOutput) {
    EXPECT_EQ(to_crlf("one\ntwo\n"), "one\r\ntwo\r\n");
    EXPECT_EQ(to_crlf("\n\n"), "\r\n\r\n");
    EXPECT_EQ(to_crlf("no end"), "no end");
    EXPECT_EQ(to_crlf("already\r\nmixed\n"), "already\r\nmixed\r\n");
}

TEST(Utf8, CodePointsBothWays) {
    // The values sit on each side of the one-, two-, three- and four-byte boundaries (0x7F/0x80,
    // 0x7FF/0x800, 0xFFFF/0x10000) and at the top, 0x10FFFF. Decoding forward must move pos to the
    // end, and decoding backward must move end to 0.
    const char32_t points[] = {0x0, 0x7F, 0x80, 0x7FF, 0x800, 0xFFFD, 0xFFFF, 0x10000, 0x10FFFF};
    for (char32_t c : points) {
        std::string encoded;
        append(encoded, c);
        size_t pos = 0;
        EXPECT_EQ(decode_next(encoded, pos), c);
        EXPECT_EQ(pos, encoded.size());
        size_t end = encoded.size();
        EXPECT_EQ(decode_previous(encoded, end), c);
        EXPECT_EQ(end, 0u);
    }
    std::string out;
    // A surrogate and a value past 0x10FFFF are each written as EF BF BD.
    append(out, 0xD800);
    append(out, 0x110000);
    EXPECT_EQ(out, "\xEF\xBF\xBD\xEF\xBF\xBD");

    std::u32string points_back = to_code_points("a\xC3\xA9\xF0\x9F\x98\x80\xFF");
    EXPECT_EQ(points_back, (std::u32string{U'a', 0xE9, 0x1F600, 0xFFFD}));
    EXPECT_EQ(from_code_points(U"a\u00E9\U0001F600"), "a\xC3\xA9\xF0\x9F\x98\x80");
}

TEST(Utf8, DecodingBackwardOverBrokenBytes) {
    // Stepping backward gives one replacement per stray byte, first 0x82 and then 0xE2, before
    // reaching 'a'. This differs from decode_lossy, which gives one mark for a cut-off sequence.
    std::string_view text = "a\xE2\x82";  // a cut-off three-byte sequence
    size_t end = text.size();
    EXPECT_EQ(decode_previous(text, end), replacement_character);
    EXPECT_EQ(decode_previous(text, end), replacement_character);
    EXPECT_EQ(decode_previous(text, end), U'a');
    EXPECT_EQ(end, 0u);
}

}  // namespace
}  // namespace tavelin::utf8
