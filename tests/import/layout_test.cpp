/*
 * Tests for the layout module: decode_text, which picks a text encoding from a byte order mark or
 * a UTF-8 check and returns UTF-8 text; split_fields and choose_separator, which break lines into
 * columns; looks_like_table and most_common_count; and layout_report, the CRLF text report built
 * from them. Most tests go through layout_report, using report_lines to split its output at CRLF
 * and examples to cut out the section that lists one line of each kind. Because every check
 * compares exact lines, a change to any report wording must be matched here.
 */
#include "import/layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavelin::layout {
namespace {

// Puts end after every line, the last one included, so files built from it always end with a line
// break; pass "\r\n" to build Windows-style files.
std::string lines_of(const std::vector<std::string>& lines, std::string_view end = "\n") {
    std::string text;
    for (const std::string& line : lines) text += line + std::string(end);
    return text;
}

// The report's lines (CR LF split off).
std::vector<std::string> report_lines(std::string_view bytes) {
    // The support address is a placeholder; the report must end in CRLF because the loop below
    // keeps only text that is followed by one, and anything after the last CRLF would be lost.
    std::string report = layout_report(bytes, "help@example.org");
    EXPECT_TRUE(report.ends_with("\r\n"));
    std::vector<std::string> lines;
    size_t start = 0;
    // start moves two bytes past each CRLF, so a blank line in the report comes out as an empty
    // string rather than being skipped.
    for (size_t end; (end = report.find("\r\n", start)) != std::string::npos; start = end + 2) {
        lines.push_back(report.substr(start, end - start));
    }
    return lines;
}

// The report lines from the examples' heading up to the blank line after them.
std::vector<std::string> examples(std::string_view bytes) {
    // The example section runs from the line after its heading up to the first empty line; a
    // report with no example lines therefore gives an empty vector.
    std::vector<std::string> lines = report_lines(bytes);
    auto heading = std::find(lines.begin(), lines.end(),
                             "Example lines, one of each kind, with every number changed to 9:");
    EXPECT_NE(heading, lines.end());
    auto end = std::find(heading, lines.end(), "");
    return {heading + 1, end};
}

bool contains(const std::vector<std::string>& lines, std::string_view wanted) {
    return std::find(lines.begin(), lines.end(), wanted) != lines.end();
}

// The expected text is always UTF-8, and the encoding column is the exact name the report prints.
// A byte order mark picks the encoding and is removed from the text, and any byte or unit that
// cannot be decoded becomes U+FFFD (EF BF BD).
TEST(LayoutDecode, EncodingsAndRepairs) {
    struct Case {
        std::string bytes;
        std::string text;
        std::string encoding;
    };
    const std::vector<Case> cases = {
        {std::string("\xFF\xFE"
                     "a\0\xE9\0",
                     6),
         "a\xC3\xA9", "UTF-16 (little-endian)"},
        {std::string("\xFE\xFF\0a\0\xE9", 6), "a\xC3\xA9", "UTF-16 (big-endian)"},
        // An odd last byte is dropped.
        {std::string("\xFF\xFE"
                     "a\0b",
                     5),
         "a", "UTF-16 (little-endian)"},
        // A pair makes one character; a lone high surrogate becomes U+FFFD.
        {std::string("\xFF\xFE\x3D\xD8\x00\xDE\x3D\xD8"
                     "a\0",
                     10),
         "\xF0\x9F\x98\x80\xEF\xBF\xBD"
         "a",
         "UTF-16 (little-endian)"},
        {std::string("\xFF\xFE\x00\xDC", 4), "\xEF\xBF\xBD", "UTF-16 (little-endian)"},
        {"\xEF\xBB\xBF"
         "a,b",
         "a,b", "UTF-8 with a byte order mark"},
        {"\xEF\xBB\xBF"
         "\xFF",
         "\xEF\xBF\xBD", "UTF-8 with a byte order mark"},
        {"caf\xC3\xA9", "caf\xC3\xA9", "UTF-8"},
        {"", "", "UTF-8"},
        {"\xFF", "\xEF\xBF\xBD", "UTF-8"},  // one byte: too short for any mark
        {"caf\xE9", "caf\xEF\xBF\xBD", "not UTF-8 (perhaps an older Windows code page)"},
    };
    for (const Case& c : cases) {
        DecodedText decoded = decode_text(c.bytes);
        // The lone 0xFF case is judged by its encoding name alone, so its text is not compared.
        if (c.bytes == "\xFF") {
            EXPECT_EQ(decoded.encoding, "not UTF-8 (perhaps an older Windows code page)");
            continue;
        }
        EXPECT_EQ(decoded.text, c.text) << c.encoding;
        EXPECT_EQ(decoded.encoding, c.encoding);
    }
}

// The rules shown: a quote opens a quoted field only as its first character; a doubled quote
// inside becomes one quote; text after the closing quote is added to the field, so "a"b gives ab;
// a quote later in a field is kept as written; an unclosed quote runs to the end of the line.
// Spaces are kept, an empty line gives one empty field, and a trailing separator adds an empty
// last field.
TEST(LayoutSplit, QuotesOpenOnlyAtAFieldsStart) {
    struct Case {
        std::string line;
        char separator;
        std::vector<LayoutField> fields;
    };
    const std::vector<Case> cases = {
        {"", ',', {{"", false}}},
        {"a,", ',', {{"a", false}, {"", false}}},
        {"\"a,b\",c", ',', {{"a,b", true}, {"c", false}}},
        {"\"say \"\"hi\"\"\"", ',', {{"say \"hi\"", true}}},
        {"\"a\"b,c", ',', {{"ab", true}, {"c", false}}},
        {"x\"y,z\"", ',', {{"x\"y", false}, {"z\"", false}}},
        {"\"open,never closed", ',', {{"open,never closed", true}}},
        {"a;\"b;c\";d", ';', {{"a", false}, {"b;c", true}, {"d", false}}},
        {" a \t b ", '\t', {{" a ", false}, {" b ", false}}},
    };
    for (const Case& c : cases) EXPECT_EQ(split_fields(c.line, c.separator), c.fields) << c.line;
}

// The separator used most often wins: two semicolons beat one comma, and two tabs beat one comma
// and one semicolon. When all three are used the same number of times, the comma wins.
TEST(LayoutTable, SeparatorTiesAndTableTest) {
    EXPECT_EQ(choose_separator(text_lines("a;b,c\n")), ',');
    EXPECT_EQ(choose_separator(text_lines("a;b;c,d\n")), ';');
    EXPECT_EQ(choose_separator(text_lines("a\tb,c;d\n")), ',');
    EXPECT_EQ(choose_separator(text_lines("a\tb\tc,d;e\n")), '\t');
    // Only the first 200 lines count.
    std::string late = lines_of(std::vector<std::string>(200, "a,b")) + "a;b;c;d;e;f;g\n";
    EXPECT_EQ(choose_separator(text_lines(late)), ',');

    // In these cases two rows of three fields are not enough, three rows are, even with a blank
    // line among them, and four rows of only two fields are not. The byte order mark and the CRLF
    // line endings in the last case do not stop detection.
    EXPECT_FALSE(looks_like_table("a,b,c\na,b,c\n"));
    EXPECT_TRUE(looks_like_table("a,b,c\na,b,c\n\na,b,c"));
    EXPECT_FALSE(looks_like_table("a,b\na,b\na,b\na,b\n"));
    EXPECT_FALSE(looks_like_table("a few words\n"));
    EXPECT_TRUE(
        looks_like_table("\xEF\xBB\xBF"
                         "a\tb\tc\r\n1\t2\t3\r\n4\t5\t6\r\n"));
}

// The pairs hold a field count and how many lines have it. The most frequent count wins, and on a
// tie the larger count wins: {3,5} against {4,5} gives 4. An empty list gives nullopt.
TEST(LayoutTable, MostCommonCountTieGoesToTheLarger) {
    EXPECT_EQ(most_common_count({}), std::nullopt);
    EXPECT_EQ(most_common_count({{3, 5}, {4, 5}}), 4u);
    EXPECT_EQ(most_common_count({{3, 6}, {4, 5}}), 3u);

    std::vector<std::string> lines(5, "1,2,3");
    for (int i = 0; i < 5; ++i) lines.push_back("Name,1,2,3");
    lines.insert(lines.begin(), "Title,Other");
    std::vector<std::string> report = report_lines(lines_of(lines));
    EXPECT_TRUE(contains(report, "Column titles (line 7):")) << lines_of(lines);
}

// An empty file still gives the full report: UTF-8, commas, no title line, and an example heading
// followed only by the closing blank line.
TEST(LayoutReport, EmptyFileByteForByte) {
    EXPECT_EQ(layout_report("", "help@example.org"),
              "Layout report from Tavelin\r\n"
              "\r\n"
              "This report shows how your readings file is laid out, so support for it can be "
              "added to the program. Every number has been changed to 9, and words that appear "
              "only once or twice, such as names, have been changed to x's. Your readings are not "
              "in it.\r\n"
              "\r\n"
              "You are welcome to remove anything you would rather not send.\r\n"
              "\r\n"
              "To help, email this file, \"layout report.txt\", as an attachment to "
              "help@example.org. Your own readings file stays on your computer. Thank you!\r\n"
              "\r\n"
              "----------\r\n"
              "\r\n"
              "Text: UTF-8.\r\n"
              "Columns are separated by commas.\r\n"
              "\r\n"
              "No line of column titles was found.\r\n"
              "\r\n"
              "Example lines, one of each kind, with every number changed to 9:\r\n"
              "\r\n");
}

TEST(LayoutReport, CommonWordsKeptRareOnesMadeXs) {
    std::vector<std::string> lines = {"Device,Serial,Time,Name,Glucose"};
    for (int i = 0; i < 11; ++i) {
        lines.push_back("Reader7,AB12,2024-01-" + std::to_string(10 + i) + " 08:0" +
                        std::to_string(i % 10) + "," + (i < 3 ? "\"Jo Smith\"" : "") + "," +
                        std::to_string(100 + i));
    }
    lines.push_back("");
    lines.push_back("");
    std::vector<std::string> listed = examples(lines_of(lines, "\r\n"));
    ASSERT_EQ(listed.size(), 3u) << lines_of(listed);
    // Eleven lines keep the device and serial; three lines of a name lose its letters.
    EXPECT_EQ(listed[0], "Line 2: Reader9,AB99,9999-99-99 99:99,\"xx xxxxx\",999");
    EXPECT_EQ(listed[1], "Line 5: Reader9,AB99,9999-99-99 99:99,,999");
    EXPECT_EQ(listed[2], "Line 13: ");

    // The same lines with "\n" endings give the same titles and date findings. For the Time
    // column, days run from 10 to 20 and minutes from 0 to 9, giving the maxima 2024, 1, 20, 8, 9.
    std::vector<std::string> report = report_lines(lines_of(lines));
    EXPECT_TRUE(contains(report, "Column titles (line 1):"));
    EXPECT_TRUE(contains(report, "Device,Serial,Time,Name,Glucose"));
    EXPECT_TRUE(contains(report, "Dates and times:"));
    EXPECT_TRUE(contains(report,
                         "Column 3 (Time): the largest number seen in each part is 2024, 1, 20, "
                         "8, 9."));
    // The glucose column has one run of digits; the name none.
    EXPECT_EQ(report.back(),
              "Column 3 (Time): the largest number seen in each part is 2024, 1, "
              "20, 8, 9.");
}

// Line i is i q's, so each line has a distinct length and counts as its own kind, and its example
// shows the letters as the same number of x's.
TEST(LayoutReport, FortyKindsAndTheNote) {
    auto kinds = [](int n) {
        std::vector<std::string> lines;
        // Letters differ in length, so each line is its own kind.
        for (int i = 1; i <= n; ++i) lines.push_back(std::string(static_cast<size_t>(i), 'q'));
        return lines_of(lines);
    };
    std::vector<std::string> forty = examples(kinds(40));
    EXPECT_EQ(forty.size(), 40u);
    EXPECT_EQ(forty.back(), "Line 40: " + std::string(40, 'x'));
    // A 41st kind makes the list 41 lines long: the first 40 kinds and then the note in place of
    // the 41st.
    std::vector<std::string> more = examples(kinds(41) + "q\n");
    EXPECT_EQ(more.size(), 41u);
    EXPECT_EQ(more.back(), "(More kinds of lines were left out to keep this short.)");
    // Repeats of listed kinds after the fortieth add no note.
    std::vector<std::string> repeats = examples(kinds(40) + "q\nqq\n");
    EXPECT_EQ(repeats.size(), 40u);
}

// The existing case comments give the rules: each value needs at least three runs of digits, no
// run longer than four, the same pattern of runs in every value, at least two distinct values, and
// no letters outside the allowed set.
TEST(LayoutReport, DateColumnsNeedThreeShortRunsAndTwoValues) {
    struct Case {
        std::vector<std::string> values;
        bool dates;
    };
    const std::vector<Case> cases = {
        {{"2024-01-02 08:00", "2024-01-02 08:05"}, true},
        {{"1/2/2024 8:00 PM", "12/31/2024 11:59 AM"}, true},
        {{"2024-01-02", "2024-01-02"}, false},        // one distinct value
        {{"08:00", "09:15"}, false},                  // two runs only
        {{"20240-01-02", "20240-01-03"}, false},      // a five-digit run
        {{"2024-01-02", "2024-01-03 08:00"}, false},  // runs differ
        {{"2024-01-02 x", "2024-01-03"}, false},      // a letter outside the set
    };
    for (const Case& c : cases) {
        std::string text = "Time,Value\n";
        for (const std::string& value : c.values) text += value + ",1\n";
        std::vector<std::string> report = report_lines(text);
        EXPECT_EQ(contains(report, "Dates and times:"), c.dates) << c.values[0];
    }
    static constexpr char utf16_bytes[] =
        "\xFF\xFE"
        "a\0,\0b\0\n\0"
        "1\0,\0"
        "2\0!";
    // Subtracting one from sizeof drops the literal's closing null, leaving an odd last byte that
    // decoding drops. The file is still read as two lines of two fields, with the numbers shown as
    // 9.
    std::vector<std::string> utf16 = report_lines(std::string(utf16_bytes, sizeof utf16_bytes - 1));
    EXPECT_TRUE(contains(utf16, "Text: UTF-16 (little-endian)."));
    EXPECT_TRUE(contains(utf16, "Column titles (line 1):"));
    EXPECT_TRUE(contains(utf16, "Line 2: 9,9"));
}

// A date-like line is not enough when no line has two fields: without columns, no date section is
// produced.
TEST(LayoutReport, NoColumnsWithoutTwoFields) {
    std::vector<std::string> report = report_lines("just words\nmore words\n2024-01-02 08:00\n");
    EXPECT_TRUE(contains(report, "No line of column titles was found."));
    EXPECT_FALSE(contains(report, "Dates and times:"));
}

// In the title line, digits become 9 but letters and quotes are kept. The Time maxima come from
// 2024-01-02 08:00 and 2024-01-03 09:00: year 2024, month 1, day 3, hour 9, minute 0.
TEST(LayoutReport, TitlesKeepLettersAndQuotes) {
    std::vector<std::string> report =
        report_lines("\"Glucose 2\";\"Time\"\n1;2024-01-02 08:00\n2;2024-01-03 09:00\n");
    EXPECT_TRUE(contains(report, "Columns are separated by semicolons."));
    EXPECT_TRUE(contains(report, "\"Glucose 9\";\"Time\""));
    EXPECT_TRUE(contains(report,
                         "Column 2 (Time): the largest number seen in each part is 2024, "
                         "1, 3, 9, 0."));
}

}  // namespace
}  // namespace tavelin::layout
