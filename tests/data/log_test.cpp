/*
 * Tests the food-log reader, from single header lines up to dated, sorted entries and import keys.
 * parse_entry_header sorts one line into a header, an invalid header with a message, or plain
 * text. parse_food_log uses that to group a whole text into entries, stray lines and problems.
 * date_entries then turns parsed entries into times, sorts them and reports what it leaves out,
 * while food_entry_key and entry_text build a comparison key and display text from one entry. Most
 * tests loop over a table under SCOPED_TRACE, so a failure names its input.
 */
#include "data/log.h"

#include <gtest/gtest.h>

#include "foundation/timeutil.h"

namespace tavelin::log {
namespace {

using Kind = HeaderLine::Kind;

// One expected outcome for a line. Only the fields that match kind are compared, so the defaults
// of the other fields never matter.
struct HeaderCase {
    std::string line;
    Kind kind;
    // For headers: first, second, year, hour, minute, year_first, am_pm.
    int64_t first = 0, second = 0, year = 0, hour = 0, minute = 0;
    bool year_first = false;
    AmPm am_pm = AmPm::none;
    // For invalid lines.
    std::string message = {};
};

// year_first comes last and has a default because, in the table, only dates written year first,
// like "2026-10-23 21:36", set it. The brace order must follow the field order of HeaderCase.
HeaderCase header(std::string line, int64_t first, int64_t second, int64_t year, int64_t hour,
                  int64_t minute, AmPm am_pm, bool year_first = false) {
    return {std::move(line), Kind::header, first, second, year, hour, minute, year_first, am_pm};
}

// message is set after construction so the aggregate does not need every header field spelled out
// before it.
HeaderCase invalid(std::string line, std::string message) {
    HeaderCase c{std::move(line), Kind::invalid};
    c.message = std::move(message);
    return c;
}

HeaderCase text(std::string line) {
    return {std::move(line), Kind::text};
}

TEST(FoodLogHeader, ClassifiesEveryForm) {
    const AmPm am = AmPm::am, pm = AmPm::pm, none = AmPm::none;
    // The table pins down several rules. Two-digit years widen, so "26" becomes 2026. The year
    // must lie in 1900..2200. The year is checked before the time, so "9:75 1/2/1800" reports the
    // year. Messages print minutes with two digits ("25:7" becomes "25:07"). Day and month are not
    // range-checked here, and "13/45" still parses. Any extra word, sign, missing part or overlong
    // number makes the line plain text rather than invalid.
    const std::vector<HeaderCase> cases = {
        // What the program writes, and the wider forms people type.
        header("9:36 AM 10/23/2026", 10, 23, 2026, 9, 36, am),
        header("10/23/2026 9:36 AM", 10, 23, 2026, 9, 36, am),
        header("9:36am 10/23/2026", 10, 23, 2026, 9, 36, am),
        header("7:30PM 1/2/2024", 1, 2, 2024, 7, 30, pm),
        header("9:36 a.m. 10-23-26", 10, 23, 2026, 9, 36, am),
        header("9:36 P.M. 10/23/2026", 10, 23, 2026, 9, 36, pm),
        header("21:36 10.23.2026", 10, 23, 2026, 21, 36, none),
        header("10.23.2026 21:36", 10, 23, 2026, 21, 36, none),
        header("2026-10-23 21:36", 10, 23, 2026, 21, 36, none, true),
        header("21:36 23.10.26", 23, 10, 2026, 21, 36, none),
        header("9:36:59 AM 10/23/2026", 10, 23, 2026, 9, 36, am),
        header("09:05 01/02/2024", 1, 2, 2024, 9, 5, none),
        header("9:5 1/2/2024", 1, 2, 2024, 9, 5, none),
        header("23:59 1/2/2024", 1, 2, 2024, 23, 59, none),
        header("0:00 1/2/2024", 1, 2, 2024, 0, 0, none),
        header("12:15 AM 1/2/2024", 1, 2, 2024, 12, 15, am),
        header("9:05 1/2/1900", 1, 2, 1900, 9, 5, none),
        header("9:05 1/2/2200", 1, 2, 2200, 9, 5, none),
        header("9:05 13/45/2024", 13, 45, 2024, 9, 5, none),  // checked when dated
        header("  9:36   AM\t10/23/2026  ", 10, 23, 2026, 9, 36, am),
        header("9:36\u00a0AM\u200310/23/2026", 10, 23, 2026, 9, 36, am),
        // Impossible values.
        invalid("9:75 AM 1/2/2024", "9:75 is not a real time"),
        invalid("9:60 1/2/2024", "9:60 is not a real time"),
        invalid("24:00 1/2/2024", "24:00 is not a real time"),
        invalid("13:05 PM 1/2/2024", "the hour 13 does not go with AM or PM"),
        invalid("0:30 AM 1/2/2024", "the hour 0 does not go with AM or PM"),
        invalid("9:05 1/2/1899", "the year 1899 does not look right"),
        invalid("9:05 1/2/2201", "the year 2201 does not look right"),
        invalid("9:75 1/2/1800", "the year 1800 does not look right"),
        invalid("9:05 1/2/3", "the year 3 does not look right"),
        invalid("9:05 1/2/999", "the year 999 does not look right"),
        invalid("0999-1-2 9:05", "the year 999 does not look right"),
        invalid("9:05 1/2/00099", "the year 99 does not look right"),
        invalid("25:7 1/2/2024", "25:07 is not a real time"),
        // Text that only looks like a header.
        text("7pm 3/4/2024"),
        text("Lunch at 12:30"),
        text("9:36 AM"),
        text("9:3x AM 10/23/2026"),
        text("9:36 XM 10/23/2026"),
        text("9:36 AM 10/23/2026 lunch"),
        text("9:36 10/23"),
        text("9:36 1/2/3/4"),
        text("9 1/2/2024"),
        text("9:36:00:00 1/2/2024"),
        text("9::36 1/2/2024"),
        text("9:36: 1/2/2024"),
        text("+9:36 1/2/2024"),
        text("9:36 -1/2/2024"),
        text("9:36 1/2/+2024"),
        text("9:36 10//2026"),
        text("99999999999999999999:00 1/2/2024"),
        text("9:00 99999999999999999999/2/2024"),
        text("9:36 AM AM 1/2/2024"),
        text("AM 9:36 1/2/2024"),
        text("9:36 amm 1/2/2024"),
        text("\u0669:36 1/2/2024"),  // an Arabic-Indic digit is not a digit here
        text(""),
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.line);
        // 7 is an arbitrary line number. It only checks that the number is copied into
        // header.line.
        HeaderLine got = parse_entry_header(c.line, 7);
        ASSERT_EQ(got.kind, c.kind);
        if (c.kind == Kind::invalid) {
            EXPECT_EQ(got.message, c.message);
        }
        // kind was already asserted equal, so only real headers reach the field checks below.
        if (c.kind != Kind::header) continue;
        EXPECT_EQ(got.header.line, 7u);
        EXPECT_EQ(got.header.first, c.first);
        EXPECT_EQ(got.header.second, c.second);
        EXPECT_EQ(got.header.year, c.year);
        EXPECT_EQ(got.header.hour, c.hour);
        EXPECT_EQ(got.header.minute, c.minute);
        EXPECT_EQ(got.header.year_first, c.year_first);
        EXPECT_EQ(got.header.am_pm, c.am_pm);
    }
}

// Spaces, tabs and a trailing carriage return are cut from both ends, but the inner run of spaces
// stays, so the text matches what the user wrote.
TEST(FoodLogHeader, KeepsTheTrimmedLineAsWritten) {
    HeaderLine got = parse_entry_header(" \t9:36am   10/23/2026 \r", 3);
    ASSERT_EQ(got.kind, Kind::header);
    EXPECT_EQ(got.header.text, "9:36am   10/23/2026");
}

// Only the bare two letters or the fully dotted form are accepted, in any letter case. A
// half-dotted form such as "a.m" or "am." gives none, as does any other word.
TEST(FoodLogHeader, ReadsAmPmWords) {
    const std::vector<std::pair<std::string, AmPm>> cases = {
        {"am", AmPm::am},    {"AM", AmPm::am},    {"a.m.", AmPm::am}, {"A.M.", AmPm::am},
        {"pm", AmPm::pm},    {"Pm", AmPm::pm},    {"p.m.", AmPm::pm}, {"P.M.", AmPm::pm},
        {"a.m", AmPm::none}, {"am.", AmPm::none}, {"", AmPm::none},   {"noon", AmPm::none},
    };
    for (const auto& [word, expected] : cases) {
        SCOPED_TRACE(word);
        EXPECT_EQ(parse_am_pm(word), expected);
    }
}

TEST(FoodLogParse, GroupsLinesIntoEntriesAndKeepsEveryLine) {
    const std::string text =
        "\xEF\xBB\xBF\xEF\xBB\xBF"   // two byte-order marks
        "notes from the clinic\r\n"  // 1: stray
        "9:75 AM 1/2/2024\r\n"       // 2: invalid before any entry
        "\r\n"                       // 3
        "9:36 AM 10/23/2026\n"       // 4: header
        "  eggs  and toast  \r\n"    // 5
        "   \t \r\n"                 // 6: blank
        "coffee\n"                   // 7
        "13:05 PM 1/2/2024\r\n"      // 8: invalid inside an entry
        "10:00 AM 10/23/2026\r\n"    // 9: header with no lines
        "7:00 PM 10/23/2026\r\n"     // 10
        "dinner";                    // 11: no final line end
    ParsedFoodLog parsed = parse_food_log(text);

    const std::vector<NumberedText> stray = {{1, "notes from the clinic"}, {2, "9:75 AM 1/2/2024"}};
    EXPECT_EQ(parsed.stray_lines, stray);
    const std::vector<NumberedText> problems = {{2, "9:75 is not a real time"},
                                                {8, "the hour 13 does not go with AM or PM"}};
    EXPECT_EQ(parsed.problems, problems);

    ASSERT_EQ(parsed.entries.size(), 3u);
    EXPECT_EQ(parsed.entries[0].header.text, "9:36 AM 10/23/2026");
    EXPECT_EQ(parsed.entries[0].header.line, 4u);
    EXPECT_EQ(parsed.entries[0].lines,
              (std::vector<std::string>{"eggs  and toast", "coffee", "13:05 PM 1/2/2024"}));
    EXPECT_EQ(parsed.entries[1].header.line, 9u);
    EXPECT_TRUE(parsed.entries[1].lines.empty());
    EXPECT_EQ(parsed.entries[2].header.line, 10u);
    EXPECT_EQ(parsed.entries[2].lines, (std::vector<std::string>{"dinner"}));
}

// The UTF-16 sample passes its length, 10, explicitly because its embedded NUL bytes would
// otherwise end the literal early. None of the three inputs yields entries or problems.
TEST(FoodLogParse, EmptyAndUtf16TextsHaveNoEntries) {
    for (std::string text : {std::string(), std::string("\r\n\r\n"),
                             std::string("\xFF\xFE"
                                         "9\0:\0"
                                         "3\0"
                                         "6\0",
                                         10)}) {
        ParsedFoodLog parsed = parse_food_log(text);
        EXPECT_TRUE(parsed.entries.empty());
        EXPECT_TRUE(parsed.problems.empty());
    }
}

// Short alias used by the dating and key tests below.
ParsedFoodLog parse(const std::string& text) {
    return parse_food_log(text);
}

// Formats each dated entry's time in the order date_entries stored them, which is the sorted
// order.
std::vector<std::string> stamp_texts(const DatedEntries& dated) {
    std::vector<std::string> out;
    for (const FoodLogEntry& entry : dated.entries) out.push_back(timeutil::stamp_text(entry.time));
    return out;
}

// Each form gives the same minute, and seconds are dropped (21:36:40 gives 21:36). The entry keeps
// the header's line number, 1, and its single body line as text.
TEST(FoodLogDates, SameMomentInEveryForm) {
    for (std::string line :
         {"9:36 PM 10/23/2026", "10/23/2026 9:36 PM", "9:36pm 10/23/2026", "9:36 p.m. 10-23-26",
          "21:36 10.23.2026", "2026-10-23 21:36", "21:36:40 10/23/2026"}) {
        SCOPED_TRACE(line);
        DatedEntries dated = date_entries(parse(line + "\r\nsoup\r\n"), false, false);
        ASSERT_EQ(dated.entries.size(), 1u);
        EXPECT_EQ(timeutil::stamp_text(dated.entries[0].time), "2026-10-23 21:36");
        EXPECT_EQ(dated.entries[0].text, "soup");
        EXPECT_EQ(dated.entries[0].line, 1u);
    }
}

// The second argument to date_entries is day_first. "23.10.26" read month first has month 23, so
// it is left out, and day first it is valid. Dates written year first are never swapped, so
// "2026-23-10" stays invalid. The table also shows that 12:15 AM becomes 00:15, and that leap days
// follow the Gregorian rule: 2000 is a leap year, 2100 is not.
TEST(FoodLogDates, DayFirstSwapsOnlyDatesNotWrittenYearFirst) {
    struct Case {
        std::string header;
        bool day_first;
        std::string expected;  // stamp text, or "" when left out
    };
    const std::vector<Case> cases = {
        {"21:36 23.10.26", false, ""},
        {"21:36 23.10.26", true, "2026-10-23 21:36"},
        {"9:00 AM 3/4/2024", false, "2024-03-04 09:00"},
        {"9:00 AM 3/4/2024", true, "2024-04-03 09:00"},
        {"2026-10-23 21:36", true, "2026-10-23 21:36"},
        {"2026-23-10 21:36", true, ""},
        {"12:15 AM 1/2/2024", false, "2024-01-02 00:15"},
        {"12:15 PM 1/2/2024", false, "2024-01-02 12:15"},
        {"11:59 PM 1/2/2024", false, "2024-01-02 23:59"},
        {"1:00 AM 2/29/2024", false, "2024-02-29 01:00"},
        {"1:00 AM 2/29/2000", false, "2000-02-29 01:00"},
        {"1:00 AM 2/29/2023", false, ""},
        {"1:00 AM 2/29/2100", false, ""},
        {"1:00 AM 4/31/2024", false, ""},
        {"1:00 AM 0/3/2024", false, ""},
        {"1:00 AM 3/0/2024", false, ""},
        {"1:00 AM 12/31/2024", false, "2024-12-31 01:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header + (c.day_first ? " day first" : " month first"));
        DatedEntries dated = date_entries(parse(c.header + "\nx"), c.day_first, false);
        if (c.expected.empty()) {
            // The left-out message quotes the header as written and adds the entry's words after
            // "Its words were: ".
            ASSERT_EQ(dated.left_out.size(), 1u);
            EXPECT_EQ(dated.left_out[0].text,
                      "\"" + c.header +
                          "\" does not have a real date, so it was left out. Its words were: x");
        } else {
            ASSERT_EQ(stamp_texts(dated), std::vector<std::string>{c.expected});
        }
    }
}

// The third argument decides whether times without AM or PM are accepted. With false, 8:00 and
// 9:00 are left out because every bare hour in the log fits either half of the day, while the 7:00
// PM entry is still dated. Its body lines are joined with single spaces ("eggs and toast"). An
// entry with no body gets no "Its words were" part.
TEST(FoodLogDates, TimesWithoutAmPmAreLeftOutOnlyWhenAllCouldBeEitherHalfOfTheDay) {
    const std::string ambiguous =
        "8:00 1/2/2024\r\neggs\r\n  and toast\r\n\r\n9:00 1/2/2024\r\n\r\n"
        "7:00 PM 1/2/2024\r\ndinner\r\n";
    DatedEntries declined = date_entries(parse(ambiguous), false, false);
    EXPECT_EQ(stamp_texts(declined), std::vector<std::string>{"2024-01-02 19:00"});
    const std::vector<NumberedText> left_out = {
        {1,
         "\"8:00 1/2/2024\" has no AM or PM, so it was left out. Its words were: eggs and toast"},
        {5, "\"9:00 1/2/2024\" has no AM or PM, so it was left out"},
    };
    EXPECT_EQ(declined.left_out, left_out);

    DatedEntries accepted = date_entries(parse(ambiguous), false, true);
    EXPECT_EQ(
        stamp_texts(accepted),
        (std::vector<std::string>{"2024-01-02 08:00", "2024-01-02 09:00", "2024-01-02 19:00"}));
    EXPECT_TRUE(accepted.left_out.empty());

    // One time past noon shows the log uses the 24-hour clock.
    for (std::string clear : {"14:00 1/3/2024\r\n", "0:30 1/3/2024\r\n"}) {
        DatedEntries dated = date_entries(parse(ambiguous + clear), false, false);
        EXPECT_EQ(dated.entries.size(), 4u);
        EXPECT_TRUE(dated.left_out.empty());
    }
}

TEST(FoodLogDates, SortsByTimeKeepingFileOrderForEqualTimes) {
    DatedEntries dated = date_entries(parse("9:00 AM 1/3/2024\r\nc\r\n"
                                            "9:00 AM 1/2/2024\r\na\r\n"
                                            "2024-01-02 9:00 am\r\nb\r\n"
                                            "8:00 AM 1/4/2024\r\nd\r\n"),
                                      false, false);
    ASSERT_EQ(dated.entries.size(), 4u);
    std::string order;
    for (const FoodLogEntry& entry : dated.entries) order += entry.text;
    EXPECT_EQ(order, "abcd");
    EXPECT_EQ(dated.entries[0].line, 3u);
    EXPECT_EQ(dated.entries[1].line, 5u);
}

TEST(FoodLogDates, LeftOutKeepsFileOrderAndLineNumbersCountBlankLines) {
    DatedEntries dated = date_entries(parse("\r\nstray\r\n\r\n1:00 AM 2/30/2024\r\n"
                                            "1:00 AM 2/31/2024\r\n\r\n\r\nsoup\r\n"),
                                      false, false);
    ASSERT_EQ(dated.left_out.size(), 2u);
    EXPECT_EQ(dated.left_out[0].line, 4u);
    EXPECT_EQ(dated.left_out[0].text,
              "\"1:00 AM 2/30/2024\" does not have a real date, so it was left out");
    EXPECT_EQ(dated.left_out[1].line, 5u);
}

// A first number above 12 means day_month and a second above 12 means month_day. Both signs in one
// log, or both numbers above 12 in one date, give conflict. The "2024-25-03" case stays undecided,
// so dates written year first do not vote. A log with no dates is undecided.
TEST(FoodLogDates, DateOrderFromDates) {
    const std::vector<std::pair<std::string, DateOrder>> cases = {
        {"", DateOrder::undecided},
        {"9:00 AM 3/4/2024\n", DateOrder::undecided},
        {"9:00 AM 25/3/2024\n", DateOrder::day_month},
        {"9:00 AM 3/25/2024\n", DateOrder::month_day},
        {"9:00 AM 25/3/2024\n9:00 AM 3/25/2024\n", DateOrder::conflict},
        {"9:00 AM 25/26/2024\n", DateOrder::conflict},
        {"2024-03-25 9:00\n2024-25-03 9:00\n9:00 AM 3/4/2024\n", DateOrder::undecided},
        {"2024-03-25 9:00\n9:00 AM 3/14/2024\n", DateOrder::month_day},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(date_order_from_dates(parse(text).entries), expected);
    }
}

// The key is the header with its spaces collapsed, a newline, then all body words joined by single
// spaces. Tabs, no-break spaces, blank lines and line breaks therefore do not change it. A header
// with no body still ends in the newline.
TEST(FoodLogKeys, SpacingAndLineBreaksDoNotMakeADifferentEntry) {
    ParsedFoodLog a = parse("9:36 AM 10/23/2026\r\neggs and  toast\r\n");
    ParsedFoodLog b = parse("9:36  AM\t10/23/2026\r\neggs\r\n\r\n and\u00a0toast \r\n");
    ParsedFoodLog c = parse("9:36 AM 10/23/2026\r\neggs and jam\r\n");
    ParsedFoodLog d = parse("9:36 AM 10/23/2026\r\n");
    EXPECT_EQ(import::food_entry_key(a.entries[0]), "9:36 AM 10/23/2026\neggs and toast");
    EXPECT_EQ(import::food_entry_key(a.entries[0]), import::food_entry_key(b.entries[0]));
    EXPECT_NE(import::food_entry_key(a.entries[0]), import::food_entry_key(c.entries[0]));
    EXPECT_EQ(import::food_entry_key(d.entries[0]), "9:36 AM 10/23/2026\n");

    // entry_text keeps the header exactly as written. It joins the body lines with CRLF after
    // trimming their ends, drops blank lines and leaves inner characters such as the no-break
    // space alone.
    EXPECT_EQ(import::entry_text(b.entries[0]), "9:36  AM\t10/23/2026\r\neggs\r\nand\u00a0toast");
    EXPECT_EQ(import::entry_text(d.entries[0]), "9:36 AM 10/23/2026");
}

// Any run of ASCII or Unicode white space, including the ideographic space, becomes one space and
// the ends are cut. Input made only of spaces gives an empty string.
TEST(FoodLogKeys, CollapseSpaces) {
    EXPECT_EQ(import::collapse_spaces("  a \t b\r\n\u3000c  "), "a b c");
    EXPECT_EQ(import::collapse_spaces(" \t "), "");
    EXPECT_EQ(import::collapse_spaces(""), "");
}

}  // namespace
}  // namespace tavelin::log
