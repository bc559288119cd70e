#include "import/dexcom.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "foundation/unicode.h"
#include "test_support/test_text.h"

namespace tavelin::dexcom {
namespace {

// Every title line that lacks a needed column gets this one message; a known glucose title with an
// unknown unit gets its own message instead.
constexpr std::string_view columns_message =
    "This doesn't look like a Dexcom Clarity export file: its column titles aren't the ones "
    "Dexcom uses.";

// The two title lines differ only in the glucose unit, which decides whether values are read as
// mmol/L.
constexpr std::string_view mg_dl_titles =
    "Index,Timestamp (date and time),Event Type,Event Subtype,Details,"
    "Glucose Value (mg/dL),Insulin Value (units),Carbs (grams)";
constexpr std::string_view mmol_titles =
    "Index,Timestamp (date and time),Event Type,Event Subtype,Details,"
    "Glucose Value (mmol/L),Insulin Value (units),Carbs (grams)";

using test::at;

// On failure the test is marked failed but goes on with an empty export, so the case that follows
// also reports its own mismatch.
ClarityExport read_ok(std::string_view text) {
    ReadResult result = read_clarity(text);
    EXPECT_TRUE(result.data) << result.message;
    return result.data ? std::move(*result.data) : ClarityExport{};
}

// A file of the given titles and one row of time, event type and values.
std::string one_row(std::string_view titles, std::string_view time, std::string_view event,
                    std::string_view glucose, std::string_view subtype = "",
                    std::string_view amount = "") {
    // The eight fields are index 1, time, event type, subtype, empty details, glucose, amount and
    // empty carbs, one for each of the eight titles.
    return std::string(titles) + "\n1," + std::string(time) + "," + std::string(event) + "," +
           std::string(subtype) + ",," + std::string(glucose) + "," + std::string(amount) + ",\n";
}

TEST(Clarity, ExportInMgDlWithEveryKindOfRow) {
    // The export begins with a byte order mark and ends its lines with CR LF, and its quoted
    // fields keep their commas and doubled quotes.
    const std::string text = "\xEF\xBB\xBF" + std::string(mg_dl_titles) +
                             "\r\n"
                             "1,,FirstName,,Sam,,,\r\n"
                             "2,,LastName,,\"Doe, Jr.\",,,\r\n"
                             "3,,DateOfBirth,,,,,\r\n"
                             "4,,Device,,\"Receiver, \"\"v2\"\"\",,,\r\n"
                             "5,,Sensor,,,,,\r\n"
                             "6,,Alert,High,,,,\r\n"
                             "7,,Alert,Low,,,,\r\n"
                             "8,2024-01-15T08:30:00,EGV,,,120,,\r\n"
                             "9,2024-01-15T08:35:00,EGV,,,High,,\r\n"
                             "\r\n"
                             "10,2024-01-15T08:40:00,EGV,,,Low,,\r\n"
                             "11,2024-01-15T08:41:00,Calibration,,,\"118\",,\r\n"
                             "12,2024-01-15T08:42:00,Blood Glucose,,,121,,\r\n"
                             "13,2024-01-15T08:45:00,Insulin,Fast-Acting,,,4.5,\r\n"
                             "14,2024-01-15T08:46:00,Insulin,,,,1,\r\n"
                             "15,2024-01-15T08:50:00,Exercise,Light,,,,\r\n"
                             "16,2024-01-15T08:55:00,Exercise,Heavy,,,,\r\n"
                             "17,2024-01-15T08:56:00\r\n"
                             "18,2024-01-15T09:00:00,EGV,,,,,\r\n";
    ASSERT_TRUE(looks_like_clarity(text));
    ClarityExport data = read_ok(text);
    EXPECT_FALSE(data.mmol);
    const std::vector<ClarityReading> readings = {
        {9, at(2024, 1, 15, 8, 30), 120, ReadingKind::automatic},
        {10, at(2024, 1, 15, 8, 35), 400, ReadingKind::automatic_high},
        {12, at(2024, 1, 15, 8, 40), 40, ReadingKind::automatic_low},
        {13, at(2024, 1, 15, 8, 41), 118, ReadingKind::finger_stick},
        {14, at(2024, 1, 15, 8, 42), 121, ReadingKind::finger_stick},
    };
    EXPECT_EQ(data.readings, readings);
    // Each note keeps the amount as written; exactly one unit is singular, and an empty subtype
    // gives plain "Insulin".
    const std::vector<InsulinNote> notes = {
        {15, at(2024, 1, 15, 8, 45), "Fast-acting insulin: 4.5 units (from Dexcom)"},
        {16, at(2024, 1, 15, 8, 46), "Insulin: 1 unit (from Dexcom)"},
    };
    EXPECT_EQ(data.insulin_notes, notes);
    // Rows are sorted out by event type before any time is read, so the personal rows with no time
    // give no problem. Row 17 has no event type and is counted under the quoted empty name, and
    // the two Exercise rows share one entry.
    const std::map<std::string, uint64_t> skipped = {
        {"\"\"", 1},
        {"\"Exercise\"", 2},
        {"alert settings", 2},
        {"personal or device details", 5},
    };
    EXPECT_EQ(data.skipped, skipped);
    EXPECT_EQ(
        data.problems,
        (std::vector<LineProblem>{{20, "the glucose value \"\" is not a number, High or Low"}}));
}

TEST(Clarity, ExportInMmolGivesWholeMgDl) {
    const std::string text = std::string(mmol_titles) +
                             "\n"
                             "1,2024-01-15T08:30:00,EGV,,,5.5,,\n"
                             "2,2024-01-15T08:35:00,EGV,,,6.05,,\n"
                             "3,2024-01-15T08:40:00,EGV,,,High,,\n"
                             "4,2024-01-15T08:45:00,EGV,,,Low,,\n"
                             "5,2024-01-15T08:50:00,Blood Glucose,,,7.0,,\n";
    ClarityExport data = read_ok(text);
    EXPECT_TRUE(data.mmol);
    // Each expected value is the mmol value times 18, rounded to the nearest whole: 6.05 × 18 =
    // 108.9 gives 109, and 7.0 gives 126. High and Low still give 400 and 40.
    const std::vector<ClarityReading> readings = {
        {2, at(2024, 1, 15, 8, 30), 99, ReadingKind::automatic},
        {3, at(2024, 1, 15, 8, 35), 109, ReadingKind::automatic},
        {4, at(2024, 1, 15, 8, 40), 400, ReadingKind::automatic_high},
        {5, at(2024, 1, 15, 8, 45), 40, ReadingKind::automatic_low},
        {6, at(2024, 1, 15, 8, 50), 126, ReadingKind::finger_stick},
    };
    EXPECT_EQ(data.readings, readings);
    EXPECT_TRUE(data.problems.empty());
}

TEST(Clarity, QuickTestLooksOnlyAtTheTitleLine) {
    struct Case {
        std::string_view text;
        bool clarity;
    };
    // A true result needs an exact "Event Type" title and a title beginning "Glucose Value (" on
    // the first line, once a byte order mark, quotes and surrounding spaces are removed. The unit
    // is not checked here. Wrong case, a semicolon separator or a blank first line make it false.
    // "Event Type (kind)" fails this check, although the full read accepts it.
    const Case cases[] = {
        {"Timestamp,Event Type,Glucose Value (mg/dL)", true},
        {"Event Type,Glucose Value (anything", true},
        {"\xEF\xBB\xBF\"Event Type\",\" Glucose Value (mmol/L)\"\r\nrest", true},
        {" Event Type ,Glucose Value (mg/dL)\r", true},
        {"Event Type (kind),Glucose Value (mg/dL)", false},
        {"Event type,Glucose Value (mg/dL)", false},
        {"Event Type,Glucose Value", false},
        {"Event Type;Glucose Value (mg/dL)", false},
        {"\nEvent Type,Glucose Value (mg/dL)", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(looks_like_clarity(c.text), c.clarity) << c.text;
}

TEST(Clarity, ColumnTitlesAndUnits) {
    struct Case {
        std::string_view titles;
        bool mmol;
        std::string_view message;  // empty when read
    };
    // Timestamp, Event Type and Glucose Value must all be there, in any order and in this case,
    // and text may follow Timestamp or Event Type. The unit must be exactly mg/dL or mmol/L, and
    // with two glucose columns the first one decides, as the last two cases show.
    const Case cases[] = {
        {"Timestamp,Event Type,Glucose Value (mg/dL)", false, {}},
        {"Glucose Value (mmol/L),Timestamp (YYYY-MM-DD),Event Type (kind)", true, {}},
        {"Timestamp , Event Type,\" Glucose Value (mg/dL) \"", false, {}},
        {"Event Type,Glucose Value (mg/dL)", false, columns_message},
        {"timestamp,event type,glucose value (mg/dL)", false, columns_message},
        {"Timestamp,Event Type,Glucose (mg/dL)", false, columns_message},
        {"", false, columns_message},
        {"Timestamp,Event Type,Glucose Value (mg/dl)", false,
         "The glucose column is titled \"Glucose Value (mg/dl)\", and I don't know that unit. "
         "Nothing was read."},
        {"Timestamp,Event Type,Glucose Value (mmol/L),Glucose Value (mg/dL)", true, {}},
        {"Timestamp,Event Type,Glucose Value (mg/dL/min),Glucose Value (mg/dL)", false,
         "The glucose column is titled \"Glucose Value (mg/dL/min)\", and I don't know that "
         "unit. Nothing was read."},
    };
    for (const Case& c : cases) {
        ReadResult result = read_clarity(std::string(c.titles) + "\n");
        if (c.message.empty()) {
            ASSERT_TRUE(result.data) << c.titles << ": " << result.message;
            EXPECT_EQ(result.data->mmol, c.mmol) << c.titles;
            // With titles only, the read succeeds with nothing to report.
            EXPECT_TRUE(result.data->readings.empty() && result.data->skipped.empty());
        } else {
            EXPECT_FALSE(result.data) << c.titles;
            EXPECT_EQ(result.message, c.message) << c.titles;
        }
    }
}

TEST(Clarity, EventTypes) {
    struct Case {
        std::string_view event;
        std::string_view skipped;  // empty when the row is read
    };
    // Types are matched after trimming but with case, so "egv" is an unknown type listed under its
    // quoted name; personal and device rows share one group.
    const Case cases[] = {
        {"EGV", {}},
        {" EGV ", {}},
        {"Calibration", {}},
        {"Blood Glucose", {}},
        {"Insulin", {}},
        {"Alert", "alert settings"},
        {"Device", "personal or device details"},
        {"Sensor", "personal or device details"},
        {"FirstName", "personal or device details"},
        {"LastName", "personal or device details"},
        {"DateOfBirth", "personal or device details"},
        {"egv", "\"egv\""},
        {"Carbs", "\"Carbs\""},
        {"Health", "\"Health\""},
        {"", "\"\""},
    };
    for (const Case& c : cases) {
        // A bad time shows whether the row was read or passed over.
        ClarityExport data = read_ok(one_row(mg_dl_titles, "", c.event, "100", "", "1"));
        if (c.skipped.empty()) {
            EXPECT_TRUE(data.skipped.empty()) << c.event;
            EXPECT_EQ(data.problems,
                      (std::vector<LineProblem>{{2, "\"\" is not a time I understand"}}))
                << c.event;
        } else {
            EXPECT_TRUE(data.problems.empty()) << c.event;
            EXPECT_EQ(data.skipped, (std::map<std::string, uint64_t>{{std::string(c.skipped), 1}}))
                << c.event;
        }
    }
}

TEST(Clarity, Times) {
    struct Case {
        std::string_view time;
        std::optional<MinuteStamp> stamp;
    };
    // A T must stand between date and time, and seconds and fractions are optional and dropped.
    // Single-digit parts and surrounding spaces are allowed. The date must exist, which 2023-02-29
    // does not, and the year must lie from 1 to 9999.
    const Case cases[] = {
        {"2024-01-15T08:30:00", at(2024, 1, 15, 8, 30)},
        {"2024-01-15T08:30", at(2024, 1, 15, 8, 30)},
        {"2024-01-15T08:30:59.999", at(2024, 1, 15, 8, 30)},
        {"2024-1-5T8:05", at(2024, 1, 5, 8, 5)},
        {" 2024-01-15T23:59:00 ", at(2024, 1, 15, 23, 59)},
        {"2024-02-29T00:00:00", at(2024, 2, 29, 0, 0)},
        {"0001-01-01T00:00:00", at(1, 1, 1, 0, 0)},
        {"9999-12-31T23:59:00", at(9999, 12, 31, 23, 59)},
        {"2024-01-15 08:30:00", std::nullopt},
        {"", std::nullopt},
        {"2024-01-15T0830", std::nullopt},
        {"2024-01-15T", std::nullopt},
        {"T08:30", std::nullopt},
        {"2024-01-15T08:30 PM", std::nullopt},
        {"2023-02-29T08:30", std::nullopt},
        {"2024-01-15T24:00", std::nullopt},
        {"2024-01-15T08:60", std::nullopt},
        {"15/01/2024T08:30", std::nullopt},
        {"10000-01-01T00:00:00", std::nullopt},
        {"0000-12-31T00:00:00", std::nullopt},
        {"-0001-01-01T00:00:00", std::nullopt},
        {"99999999999999999999-01-01T00:00", std::nullopt},
    };
    for (const Case& c : cases) {
        ClarityExport data = read_ok(one_row(mg_dl_titles, c.time, "EGV", "100"));
        if (c.stamp) {
            ASSERT_EQ(data.readings.size(), 1u) << c.time;
            EXPECT_EQ(data.readings[0].time, *c.stamp) << c.time;
        } else {
            EXPECT_TRUE(data.readings.empty()) << c.time;
            // The problem quotes the time after trimming, so the expected message is built from
            // the trimmed text.
            const std::string trimmed(unicode::trim(c.time));
            EXPECT_EQ(
                data.problems,
                (std::vector<LineProblem>{{2, "\"" + trimmed + "\" is not a time I understand"}}))
                << c.time;
        }
    }
}

TEST(Clarity, GlucoseNumbers) {
    constexpr int64_t largest = std::numeric_limits<int64_t>::max();
    struct Case {
        std::string_view titles;
        std::string_view event;
        std::string_view value;
        std::optional<int64_t> mg_dl;
    };
    // mg/dL values are rounded to whole numbers (120.5 gives 121), and exponent forms are read. A
    // value too large for int64_t becomes its largest value rather than failing. Zero, negatives,
    // inf, nan, hex floats and a comma decimal are refused, and High or Low is taken only for EGV.
    const Case cases[] = {
        {mmol_titles, "EGV", "5.5", 99},
        {mmol_titles, "EGV", "6.05", 109},
        {mmol_titles, "EGV", ".5", 9},
        {mmol_titles, "EGV", "5.", 90},
        {mmol_titles, "EGV", "1e400", largest},
        {mmol_titles, "Calibration", "4.4", 79},
        {mg_dl_titles, "EGV", "120", 120},
        {mg_dl_titles, "EGV", "120.5", 121},
        {mg_dl_titles, "EGV", "+1.2e2", 120},
        {mg_dl_titles, "EGV", "1e30", largest},
        {mg_dl_titles, "Blood Glucose", "99", 99},
        {mmol_titles, "EGV", "0", std::nullopt},
        {mmol_titles, "EGV", "-1", std::nullopt},
        {mmol_titles, "EGV", "low", std::nullopt},
        {mmol_titles, "EGV", "inf", std::nullopt},
        {mmol_titles, "EGV", "nan", std::nullopt},
        {mmol_titles, "EGV", "0x1p3", std::nullopt},
        {mmol_titles, "EGV", "5,5", std::nullopt},
        {mg_dl_titles, "Calibration", "High", std::nullopt},
        {mg_dl_titles, "Blood Glucose", "0", std::nullopt},
        {mg_dl_titles, "Blood Glucose", "", std::nullopt},
    };
    for (const Case& c : cases) {
        // Quoted, so that "5,5" stays one field.
        ClarityExport data = read_ok(
            one_row(c.titles, "2024-01-15T08:30", c.event, "\"" + std::string(c.value) + "\""));
        if (c.mg_dl) {
            ASSERT_EQ(data.readings.size(), 1u) << c.value;
            EXPECT_EQ(data.readings[0].glucose, *c.mg_dl) << c.value;
        } else {
            // EGV rows and meter rows word their problem differently.
            const std::string message =
                c.event == "EGV"
                    ? "the glucose value \"" + std::string(c.value) +
                          "\" is not a number, High or Low"
                    : "the meter reading \"" + std::string(c.value) + "\" is not a number";
            EXPECT_EQ(data.problems, (std::vector<LineProblem>{{2, message}})) << c.value;
        }
    }
}

TEST(Clarity, InsulinAmountsAndNotes) {
    struct Case {
        std::string_view subtype, amount;
        std::string_view note;  // empty when the amount is refused
    };
    // The subtype is trimmed and lower-cased, and its first letter is raised only when it is
    // ASCII, so "Éclair" gives "éclair". The amount is kept as written after trimming, and any
    // number is taken, including 0, -2 and 1e400.
    const Case cases[] = {
        {"", "1", "Insulin: 1 unit (from Dexcom)"},
        {"", "1.0", "Insulin: 1.0 units (from Dexcom)"},
        {"Fast-Acting", "4.5", "Fast-acting insulin: 4.5 units (from Dexcom)"},
        {"LONG-ACTING", "0", "Long-acting insulin: 0 units (from Dexcom)"},
        {" basal ", " -2 ", "Basal insulin: -2 units (from Dexcom)"},
        {"Éclair", "2", "éclair insulin: 2 units (from Dexcom)"},
        {"", "1e400", "Insulin: 1e400 units (from Dexcom)"},
        {"", "", {}},
        {"", "two", {}},
        {"", "inf", {}},
    };
    for (const Case& c : cases) {
        ClarityExport data =
            read_ok(one_row(mg_dl_titles, "2024-01-15T08:30", "Insulin", "", c.subtype, c.amount));
        if (!c.note.empty()) {
            EXPECT_EQ(data.insulin_notes,
                      (std::vector<InsulinNote>{{2, at(2024, 1, 15, 8, 30), std::string(c.note)}}));
            // Called directly, insulin_note gives the same text that the read produced.
            EXPECT_EQ(insulin_note(c.subtype, c.amount), c.note);
        } else {
            const std::string amount(unicode::trim(c.amount));
            EXPECT_EQ(data.problems,
                      (std::vector<LineProblem>{
                          {2, "the insulin amount \"" + amount + "\" is not a number"}}))
                << c.amount;
        }
    }

    // Without the amount and subtype columns every dose is refused.
    ClarityExport data = read_ok(
        "Timestamp,Event Type,Glucose Value (mg/dL)\n"
        "2024-01-15T08:30,Insulin,\n"
        "2024-01-15T08:35,Insulin\n");
    // With no amount column the amount is empty, so each Insulin row is refused, and so is the row
    // that lacks the glucose field altogether.
    const std::vector<LineProblem> problems = {
        {2, "the insulin amount \"\" is not a number"},
        {3, "the insulin amount \"\" is not a number"},
    };
    EXPECT_EQ(data.problems, problems);
}

TEST(Clarity, ShortRowsAndBlankLines) {
    ClarityExport data = read_ok(
        "Timestamp,Event Type,Glucose Value (mg/dL)\n"
        "\n"
        "2024-01-15T08:30\n"
        "  \t\n"
        "2024-01-15T08:30,EGV\n"
        "2024-01-15T08:35,EGV,101\n");
    EXPECT_EQ(data.skipped, (std::map<std::string, uint64_t>{{"\"\"", 1}}));
    EXPECT_EQ(
        data.problems,
        (std::vector<LineProblem>{{5, "the glucose value \"\" is not a number, High or Low"}}));
    EXPECT_EQ(
        data.readings,
        (std::vector<ClarityReading>{{6, at(2024, 1, 15, 8, 35), 101, ReadingKind::automatic}}));

    // Titles only, or an export that ends without a line end.
    EXPECT_EQ(read_ok(std::string(mg_dl_titles)).readings.size(), 0u);
    // The last row is read even with no line end after it.
    EXPECT_EQ(read_ok("Timestamp,Event Type,Glucose Value (mg/dL)\r\n2024-01-15T08:35,EGV,101")
                  .readings.size(),
              1u);
}

TEST(Clarity, SplittingAndTrimming) {
    struct Case {
        std::string_view line;
        std::vector<std::string> fields;
    };
    // Splitting keeps spaces, and an empty line gives one empty field. Quotes may open mid-field
    // and are dropped, a doubled quote inside quotes gives one quote, and an unclosed quote runs
    // to the end of the line.
    const Case cases[] = {
        {"", {""}},
        {",", {"", ""}},
        {"a, b ,", {"a", " b ", ""}},
        {"\"a,b\",\"c\"\"d\"", {"a,b", "c\"d"}},
        {"x\"y,z\"w", {"xy,zw"}},
        {"\"unclosed, to the end", {"unclosed, to the end"}},
    };
    for (const Case& c : cases) EXPECT_EQ(split_csv_line(c.line), c.fields) << c.line;
    // trim_fields removes tabs and spaces, and also the UTF-8 sequence before c, so its trimming
    // reaches beyond ASCII.
    EXPECT_EQ(trim_fields({" a ", "\tb", "",
                           "\xC2\xA0"
                           "c"}),
              (std::vector<std::string>{"a", "b", "", "c"}));
}

}  // namespace
}  // namespace tavelin::dexcom
