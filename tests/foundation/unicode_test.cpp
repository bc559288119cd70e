/*
 * Tests the UTF-8 text helpers: sorting code points into white space, letters, digits and
 * controls, trimming and splitting on any Unicode white space, simple and full case mapping, and
 * removing controls. Ill-formed bytes are treated in two ways: trimming and word splitting keep
 * them as they are, while to_lower, full_lower_characters and without_controls put the replacement
 * character U+FFFD in their place.
 */
#include "foundation/unicode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavelin::unicode {
namespace {

TEST(Unicode, WhiteSpace) {
    // The set reaches past ASCII, with 0x85, 0xA0, the range 0x2000 to 0x200A, the line and
    // paragraph separators, and 0x3000.
    const char32_t spaces[] = {U' ',   U'\t',  U'\n',  0x0B,   0x0C,   U'\r',  0x85,   0xA0,
                               0x1680, 0x2000, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
    for (char32_t c : spaces) EXPECT_TRUE(is_white_space(c)) << std::hex << unsigned(c);
    // Zero-width characters and the byte-order mark are not white space.
    const char32_t others[] = {U'a', U'_', 0x0, 0x1F, 0x200B, 0x2060, 0xFEFF, 0x10FFFF};
    for (char32_t c : others) EXPECT_FALSE(is_white_space(c)) << std::hex << unsigned(c);
}

TEST(Unicode, TrimRemovesEveryKindOfSpaceAtTheEnds) {
    struct Case {
        std::string_view text;
        std::string_view trimmed;
    };
    // Only whole decoded white-space characters are removed, and only at the ends. An invalid or
    // truncated byte is not white space, so trimming stops there and leaves it in place, and inner
    // runs of spaces are kept.
    const Case cases[] = {
        {"", ""},
        {"   ", ""},
        {"  7:52 PM\t\r\n", "7:52 PM"},
        {"\xC2\xA0"
         "130\xE3\x80\x80",
         "130"},  // no-break and ideographic spaces
        {"\xE2\x80\xAF"
         "a b\xE2\x80\xA8",
         "a b"},
        {"inner  spaces stay", "inner  spaces stay"},
        {"\xEF\xBB\xBFx ", "\xEF\xBB\xBFx"},  // a byte-order mark is not space
        {" \xFF ", "\xFF"},                   // broken bytes stay put
        {" \xC2", "\xC2"},
    };
    for (const Case& c : cases) EXPECT_EQ(trim(c.text), c.trimmed) << '"' << c.text << '"';
    EXPECT_EQ(trim_start("  a  "), "a  ");
    EXPECT_EQ(trim_end("  a  "), "  a");
    // is_blank holds for empty text and for text of white space only. One period makes it false.
    EXPECT_TRUE(is_blank(" \t\xC2\xA0"));
    EXPECT_TRUE(is_blank(""));
    EXPECT_FALSE(is_blank(" . "));
}

TEST(Unicode, LowerCase) {
    struct Case {
        std::string_view text;
        std::string_view lower;
    };
    // to_lower maps each character to exactly one character, so a capital whose full lower case
    // needs two characters gets the single-character mapping. Characters with no lower case, such
    // as digits, the CJK character and sharp s, stay as they are, across two-, three- and
    // four-byte encodings.
    const Case cases[] = {
        {"7:52 P.M.", "7:52 p.m."},
        {"\xC3\x89"
         "CLAIR",
         "\xC3\xA9"
         "clair"},                                                 // É
        {"\xCE\xA3\xCE\x9F\xCE\xA6", "\xCF\x83\xCE\xBF\xCF\x86"},  // Greek
        {"\xD0\x9C\xD0\x98\xD0\xA0", "\xD0\xBC\xD0\xB8\xD1\x80"},  // Cyrillic
        {"\xC4\x80\xC4\x81\xC4\x82", "\xC4\x81\xC4\x81\xC4\x83"},  // Latin Extended-A pairs
        {"\xC7\x84", "\xC7\x86"},                                  // DŽ
        {"\xE2\x84\xA6", "\xCF\x89"},                              // Ohm sign
        {"\xC4\xB0", "i"},                                         // dotted capital I, simple map
        {"\xF0\x90\x90\x80", "\xF0\x90\x90\xA8"},                  // Deseret, four bytes
        {"\xE4\xB8\xAD 123 \xC3\x9F", "\xE4\xB8\xAD 123 \xC3\x9F"},
        {"bad \xFF byte", "bad \xEF\xBF\xBD byte"},
    };
    for (const Case& c : cases) EXPECT_EQ(to_lower(c.text), c.lower) << '"' << c.text << '"';
    EXPECT_EQ(to_lower(U'A'), U'a');
    EXPECT_EQ(to_lower(U'a'), U'a');
    // In the run of alternating pairs an upper letter maps to the next code point, and a lower
    // letter like 0x0101 must map to itself, not move on to the next pair.
    EXPECT_EQ(to_lower(char32_t{0x0101}), char32_t{0x0101})
        << "a small letter inside a run of pairs";
}

TEST(Unicode, FullLowerCaseMayGiveMoreCharacters) {
    struct Case {
        const char* text;
        std::u32string lower;
    };
    const Case cases[] = {
        {"\xC4\xB0stanbul", U"i\u0307stanbul"},  // dotted capital I: two characters
        {"PIZZA", U"pizza"},
        {"\xC3\x89"
         "CLAIR",
         U"\u00E9clair"},
        {"\xC3\x9F", U"\u00DF"},  // sharp s has no lower-case expansion
        {"\xF0\x90\x90\x80", U"\U00010428"},
        {"a\xFF"
         "b",
         U"a\uFFFDb"},
        {"", U""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(full_lower_characters(c.text), c.lower) << '"' << c.text << '"';
    }
}

TEST(Unicode, FullUpperCaseMayGrowOrStay) {
    struct Case {
        char32_t c;
        std::u32string upper;
    };
    // to_upper_full can produce up to three characters for one. It picks the upper-case form over
    // the title-case form, and returns characters with no upper case unchanged, up to the last
    // code point.
    const Case cases[] = {
        {U'a', U"A"},
        {U'\u00DF', U"SS"},                  // sharp s
        {U'\uFB03', U"FFI"},                 // ligature ffi
        {U'\u0149', U"\u02BCN"},             // n preceded by apostrophe
        {U'\u0390', U"\u0399\u0308\u0301"},  // three characters
        {U'\u00E9', U"\u00C9"},
        {U'\u01C6', U"\u01C4"},  // dz with caron: upper, not title case
        {U'A', U"A"},
        {U'1', U"1"},
        {U'\u4E2D', U"\u4E2D"},
        {U'\U0001044F', U"\U00010427"},  // beyond the first plane
        {U'\U0010FFFF', U"\U0010FFFF"},
    };
    for (const Case& c : cases) EXPECT_EQ(to_upper_full(c.c), c.upper) << std::hex << unsigned(c.c);
}

TEST(Unicode, LettersAndDigits) {
    struct Case {
        char32_t c;
        bool alphabetic;
        bool numeric;
    };
    // Alphabetic and numeric are separate properties: Roman numeral twelve is both, ½ is only
    // numeric, and is_alphanumeric is the OR of the two.
    const Case cases[] = {
        {U'a', true, false},      {U'Z', true, false},  {0xE9, true, false},    // é
        {0x4E2D, true, false},                                                  // 中
        {0x05D0, true, false},                                                  // א
        {U'0', false, true},      {U'9', false, true},  {0x0663, false, true},  // Arabic-Indic 3
        {0xBD, false, true},                                                    // ½
        {0x216B, true, true},  // Roman numeral twelve
        {U'_', false, false},     {U' ', false, false}, {U'-', false, false},
        {0x1F600, false, false},  // emoji
        {0x10FFFF, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_alphabetic(c.c), c.alphabetic) << std::hex << unsigned(c.c);
        EXPECT_EQ(is_numeric(c.c), c.numeric) << std::hex << unsigned(c.c);
        EXPECT_EQ(is_alphanumeric(c.c), c.alphabetic || c.numeric) << std::hex << unsigned(c.c);
    }
}

TEST(Unicode, DecimalDigitsAreOnlyCategoryNd) {
    // is_decimal_digit is narrower than is_numeric: 0x216B and ½, both numeric in the test above,
    // fail here, while fullwidth and mathematical digits pass.
    for (char32_t c : {U'0', U'9', char32_t{0x0663}, char32_t{0xFF15}, char32_t{0x1D7CE}}) {
        EXPECT_TRUE(is_decimal_digit(c)) << std::hex << unsigned(c);
    }
    // ½, ², Roman numeral twelve, circled one, a letter
    for (char32_t c : {char32_t{0xBD}, char32_t{0xB2}, char32_t{0x216B}, char32_t{0x2460}, U'a'}) {
        EXPECT_FALSE(is_decimal_digit(c)) << std::hex << unsigned(c);
    }
}

TEST(Unicode, ControlsAreCategoryCc) {
    // Controls are the C0 range, DEL and the C1 range up to 0x9F. The separators and format
    // characters below are not.
    for (char32_t c : {char32_t{0}, U'\t', U'\n', char32_t{0x1F}, char32_t{0x7F}, char32_t{0x80},
                       char32_t{0x85}, char32_t{0x9F}}) {
        EXPECT_TRUE(is_control(c)) << std::hex << unsigned(c);
    }
    // space, no-break space, a zero-width space (a format character), the
    // line separator, the byte-order mark, a letter
    for (char32_t c :
         {U' ', char32_t{0xA0}, char32_t{0x200B}, char32_t{0x2028}, char32_t{0xFEFF}, U'a'}) {
        EXPECT_FALSE(is_control(c)) << std::hex << unsigned(c);
    }
}

TEST(Unicode, WithoutControls) {
    using namespace std::string_literals;
    struct Case {
        std::string text;
        std::string one_line;  // LineBreaks::to_space
        std::string lines;     // LineBreaks::keep
    };
    // In to_space mode a run of line breaks and tabs, even with other controls mixed in, becomes
    // one space: "\r\0\n\x0B\x0C" turns into a single space. Other controls vanish without a
    // trace, and a space already in the text is not merged. In keep mode CR, LF and tab stay, NUL
    // vanishes, and NEL and the vertical tab with form feed each come out as one space. U+2028 is
    // not a control, so both modes keep it.
    const Case cases[] = {
        {"Apple\0 pie"s, "Apple pie", "Apple pie"},
        {"\0"s, "", ""},
        {"\x01\x1B\x7F\xC2\x80\xC2\x9F", "", ""},  // C0, DEL and C1 controls
        {"Apple\tpie", "Apple pie", "Apple\tpie"},
        {"Apple\r\npie\n", "Apple pie ", "Apple\r\npie\n"},
        {"a\r\0\n\x0B\x0C"s
         "b",
         "a b", "a\r\n b"},
        {"a \nb", "a  b", "a \nb"},  // a space of the text stays
        {"a\xC2\x85"
         "b",
         "a b", "a b"},  // NEL
        {"caf\xC3\xA9\xE2\x80\xA8x", "caf\xC3\xA9\xE2\x80\xA8x", "caf\xC3\xA9\xE2\x80\xA8x"},
        {"a\xFF"
         "b",
         "a\xEF\xBF\xBD"
         "b",
         "a\xEF\xBF\xBD"
         "b"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(without_controls(c.text, LineBreaks::to_space), c.one_line) << c.text;
        EXPECT_EQ(without_controls(c.text, LineBreaks::keep), c.lines) << c.text;
    }
}

TEST(Unicode, WordsAreSplitAtRunsOfAnySpace) {
    struct Case {
        std::string_view text;
        std::vector<std::string_view> words;
    };
    // Words are separated by runs of any white space, and empty or all-space text gives no words.
    // Ill-formed bytes count as word characters and are kept as they are.
    const Case cases[] = {
        {"", {}},
        {" \t\r\n", {}},
        {"one", {"one"}},
        {"  8:00\tPM  ", {"8:00", "PM"}},
        {"a\xC2\xA0\xE2\x80\x83"
         "b",
         {"a", "b"}},  // no-break and em spaces
        {"\xC3\xA9t\xC3\xA9 x", {"\xC3\xA9t\xC3\xA9", "x"}},
        {"\xFF \xFF", {"\xFF", "\xFF"}},  // ill-formed bytes are kept, not spaces
    };
    for (const Case& c : cases) EXPECT_EQ(split_words(c.text), c.words) << c.text;
}

}  // namespace
}  // namespace tavelin::unicode
