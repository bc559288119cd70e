/*
 * Tests the finger-stick form logic. decide_save takes a typed form (date, time text, reading text
 * and two unit radio flags) and what was filled in when the form opened, and turns them into an
 * action with its messages, warning question, stored mg/dL and minute stamp. Other tests cover the
 * sentences built from an old reading, the snapshot string that cancel_asks compares against, the
 * closing texts that gather each add's backup lines, and the list rows built from a parsed
 * readings store. All tests share one fixed day, and DisplayUnit sets the global display unit for
 * a scope.
 */
#include "bin/tavelin-window/logic/finger_stick_form.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/timeutil.h"
#include "foundation/units.h"

namespace tavelin::finger_stick_form {
namespace {

// Days since the epoch for the fixed test date; on_day below must be the text the formatters give
// for this same day.
const int64_t day = timeutil::days_from_civil(2026, 10, 23);

// Minutes since the epoch on the test day, for example at(19, 52) is day * minutes_per_day + 1192.
MinuteStamp at(int64_t hour, int64_t minute) {
    return day * timeutil::minutes_per_day + hour * 60 + minute;
}

// units::set_mmol is global state, so the destructor puts it back to mg/dL and a case that shows
// mmol/L cannot leak into the next case or test.
struct DisplayUnit {
    explicit DisplayUnit(bool mmol) { units::set_mmol(mmol); }
    ~DisplayUnit() { units::set_mmol(false); }
};

// The fourth field is the mg/dL radio and the fifth the mmol/L radio, so exactly one is checked
// here.
Form form(const char* time, const char* reading, bool mmol) {
    return {day, time, reading, !mmol, mmol};
}

// No Editing means a new reading is being added, with an empty reading box.
Filled adding(bool mmol) {
    return {std::nullopt, "", mmol};
}

// An edit opens with the stored value written in the display unit, for example 134 mg/dL shows as
// "7.4" in mmol/L, so an untouched form matches it exactly.
Filled changing(MinuteStamp time, int64_t mg_dl, bool mmol) {
    return {Editing{time, mg_dl}, value_text(mg_dl, mmol), mmol};
}

// The date text that every description appends for the test day.
const std::string on_day = " on Friday, October 23rd, 2026";

TEST(FingerStickSave, EveryBranchInBothDisplayUnits) {
    // Defaults cover most cases: a reading entered at 7:52 PM, with the reading box as the field
    // to focus on refusal.
    struct Case {
        const char* what;
        bool display_mmol;
        Form form;
        Filled filled;
        Action action;
        std::string message;  // refusals, or the description
        std::optional<std::string> question;
        int64_t mg_dl = 0;
        MinuteStamp time = at(19, 52);
        Field field = Field::reading;
    };
    // Shared by the decimal typed in mg/dL and by the edit whose unit alone was switched, since
    // both read "7.4" as mg/dL.
    const std::string whole_74 =
        "mg/dL readings are whole numbers, such as 130, with no decimal point. If the meter "
        "shows 7.4, it may be in mmol/L: choose mmol/L instead. Nothing was saved.";
    // The time is checked before the reading, so "25:00" with "x" is refused on the time. The
    // very-high limit is 750 mg/dL (41.7 mmol/L) and the very-low limit is 20 mg/dL. For example,
    // 45 mmol/L is stored as 810 mg/dL and 1 mmol/L as 18. In an edit, an unchanged reading text
    // keeps the stored 134 and asks nothing. Any retyping, even an added space, reads it anew, so
    // "7.4 " gives 133.
    const std::vector<Case> cases = {
        {"no time",
         false,
         form("", "130", false),
         adding(false),
         Action::refuse,
         "The time can't be used: no time was typed. Nothing was saved.",
         {},
         0,
         0,
         Field::time},
        {"a time before a bad value",
         true,
         form("25:00", "x", true),
         adding(true),
         Action::refuse,
         "The time can't be used: \"25:00\" is not a time I understand. Write it like 7:52 PM or "
         "19:52. Nothing was saved.",
         {},
         0,
         0,
         Field::time},
        {"decimals in mg/dL", false, form("7:52 PM", "7.4", false), adding(false), Action::refuse,
         whole_74},
        {"add mg/dL",
         false,
         form("7:52 PM", "130", false),
         adding(false),
         Action::add,
         "130 mg/dL at 7:52 PM" + on_day,
         {},
         130},
        {"add very high", false, form("7:52 PM", "800", false), adding(false), Action::add,
         "800 mg/dL at 7:52 PM" + on_day,
         "800 mg/dL is very high, over 750 mg/dL. Please check it was typed correctly. Save it "
         "anyway?",
         800},
        {"add mmol/L shown in mg/dL",
         false,
         form("7:52 PM", " 7.2 ", true),
         adding(false),
         Action::add,
         "7.2 mmol/L, saved as 130 mg/dL at 7:52 PM" + on_day,
         {},
         130},
        {"add very low mmol/L shown in mg/dL", false, form("7:52 PM", "1", true), adding(false),
         Action::add, "1 mmol/L, saved as 18 mg/dL at 7:52 PM" + on_day,
         "1 mmol/L, which is 18 mg/dL, is very low, under 20 mg/dL. Please check it was typed "
         "correctly. Save it anyway?",
         18},
        {"add mg/dL shown in mmol/L",
         true,
         form("7:52 PM", "130", false),
         adding(true),
         Action::add,
         "130 mg/dL, saved as 7.2 mmol/L at 7:52 PM" + on_day,
         {},
         130},
        {"add very high mg/dL shown in mmol/L", true, form("7:52 PM", "800", false), adding(true),
         Action::add, "800 mg/dL, saved as 44.4 mmol/L at 7:52 PM" + on_day,
         "800 mg/dL, which is 44.4 mmol/L, is very high, over 41.7 mmol/L. Please check it was "
         "typed correctly. Save it anyway?",
         800},
        {"add very high mmol/L", true, form("7:52 PM", "45", true), adding(true), Action::add,
         "45.0 mmol/L at 7:52 PM" + on_day,
         "45 mmol/L is very high, over 41.7 mmol/L. Please check it was typed correctly. Save it "
         "anyway?",
         810},
        {"change untouched",
         false,
         form("7:52 PM", "134", false),
         changing(at(19, 52), 134, false),
         Action::nothing_changed,
         "Nothing was changed, so nothing was saved.",
         {},
         134},
        {"change untouched in mmol/L",
         true,
         form("7:52 PM", "7.4", true),
         changing(at(19, 52), 134, true),
         Action::nothing_changed,
         "Nothing was changed, so nothing was saved.",
         {},
         134},
        {"change the time only keeps 134",
         true,
         form("8:00 PM", "7.4", true),
         changing(at(19, 52), 134, true),
         Action::change,
         "7.4 mmol/L at 8:00 PM" + on_day,
         {},
         134,
         at(20, 0)},
        {"retyped with a space reads anew",
         true,
         form("7:52 PM", "7.4 ", true),
         changing(at(19, 52), 134, true),
         Action::change,
         "7.4 mmol/L at 7:52 PM" + on_day,
         {},
         133},
        {"the unit alone changed reads anew", true, form("7:52 PM", "7.4", false),
         changing(at(19, 52), 134, true), Action::refuse, whole_74},
        {"an unchanged very high value asks nothing",
         false,
         form("8:00 PM", "800", false),
         changing(at(19, 52), 800, false),
         Action::change,
         "800 mg/dL at 8:00 PM" + on_day,
         {},
         800,
         at(20, 0)},
        {"change the value",
         false,
         form("7:52 PM", "140", false),
         changing(at(19, 52), 134, false),
         Action::change,
         "140 mg/dL at 7:52 PM" + on_day,
         {},
         140},
    };
    for (const Case& c : cases) {
        // Made inside the loop so that each case sets its display unit and resets it on leaving
        // the iteration.
        DisplayUnit unit(c.display_mmol);
        Decision decision = decide_save(c.form, c.filled, c.display_mmol);
        EXPECT_EQ(decision.action, c.action) << c.what;
        EXPECT_EQ(decision.question, c.question) << c.what;
        // The message column holds the refusal text for refuse and nothing_changed, and the
        // description for add and change.
        if (c.action == Action::refuse || c.action == Action::nothing_changed) {
            EXPECT_EQ(decision.message, c.message) << c.what;
            EXPECT_EQ(decision.field, c.field) << c.what;
        } else {
            EXPECT_EQ(decision.description, c.message) << c.what;
        }
        // nothing_changed still reports the stored mg/dL and time, so only refusals skip these
        // checks.
        if (c.action != Action::refuse) {
            EXPECT_EQ(decision.mg_dl, c.mg_dl) << c.what;
            EXPECT_EQ(decision.time, c.time) << c.what;
        }
    }
}

// Only the mmol/L radio checked on its own counts as mmol/L; both checked or neither counts as
// mg/dL.
TEST(FingerStickSave, TheTypedUnitIsMmolOnlyWhenItsRadioAloneIsChecked) {
    EXPECT_TRUE(typed_in_mmol({day, "", "", false, true}));
    EXPECT_FALSE(typed_in_mmol({day, "", "", true, true}));
    EXPECT_FALSE(typed_in_mmol({day, "", "", false, false}));
    EXPECT_FALSE(typed_in_mmol({day, "", "", true, false}));
}

TEST(FingerStickSave, SentencesAfterAChangeARemovalAndAnAdd) {
    DisplayUnit unit(false);
    Editing old{at(19, 52), 134};
    // The old reading is described from its Editing values in the display unit, while the new
    // description is passed through as given.
    EXPECT_EQ(changed_sentence(old, "140 mg/dL at 8:00 PM" + on_day),
              "Changed the finger-stick reading of 134 mg/dL at 7:52 PM" + on_day +
                  " to 140 mg/dL at 8:00 PM" + on_day + ".");
    EXPECT_EQ(remove_question(old),
              "Remove the finger-stick reading of 134 mg/dL at 7:52 PM" + on_day + "?");
    EXPECT_EQ(removed_sentence(old),
              "Removed the finger-stick reading of 134 mg/dL at 7:52 PM" + on_day + ".");
    EXPECT_EQ(saved_question("x"),
              "Saved your finger-stick reading: x.\n\nWould you like to add another reading?");
}

TEST(FingerStickCancel, SnapshotRules) {
    Filled edit = changing(at(19, 52), 134, false);
    std::string filled = snapshot(form("7:52 PM", "134", false));
    // The snapshot joins day, time text, reading text and the typed-in-mmol flag with '|'.
    EXPECT_EQ(filled, std::to_string(day) + "|7:52 PM|134|0");
    struct Case {
        const char* what;
        Form form;
        // A reference, so edit and add must outlive the case table, which they do within this
        // test.
        const Filled& filled;
        bool asks;
    };
    Filled add = adding(false);
    // Surrounding white space never counts as a change. An edit asks on any other difference in
    // date, time, unit or reading. An add asks only once a non-blank reading is typed, whatever
    // the time or unit.
    const std::vector<Case> cases = {
        {"edit untouched", form("7:52 PM", "134", false), edit, false},
        {"edit with white space only", form(" 7:52 PM ", "134 ", false), edit, false},
        {"edit with the time changed", form("7:53 PM", "134", false), edit, true},
        {"edit with the unit changed", form("7:52 PM", "134", true), edit, true},
        {"edit with the date changed", {day + 1, "7:52 PM", "134", true, false}, edit, true},
        {"add with nothing typed", form("7:52 PM", "", false), add, false},
        {"add with white space", form("7:52 PM", " \t ", false), add, false},
        {"add with the unit alone changed", form("8:00 PM", "", true), add, false},
        {"add with a value", form("7:52 PM", "1", false), add, true},
    };
    // Every case compares against the snapshot of the untouched edit form, including the adds.
    for (const Case& c : cases) EXPECT_EQ(cancel_asks(c.form, c.filled, filled), c.asks) << c.what;
    EXPECT_EQ(cancel_question(edit), "Close without saving your changes to this reading?");
    EXPECT_EQ(cancel_question(add),
              "Close without saving this reading? What you typed will be lost.");
    Form none_checked{day, "7:52 PM", "1", false, false};
    // With neither radio checked the flag is 0, the same as mg/dL.
    EXPECT_EQ(snapshot(none_checked), std::to_string(day) + "|7:52 PM|1|0");
}

TEST(FingerStickClosing, CountsTheAddsAndListsTheirBackupLines) {
    const std::string a = "130 mg/dL at 7:52 PM" + on_day;
    const std::string b = "140 mg/dL at 8:00 PM" + on_day;
    EXPECT_EQ(closing_text({}), "Add finger-stick reading closed. Nothing was saved.");
    EXPECT_EQ(closing_text({a}), "Saved your finger-stick reading: " + a + ".");
    // Each entry's last line is its description and the lines before it are backup lines. The
    // heading names the count and the last description, and then all backup lines follow in order.
    EXPECT_EQ(closing_text({"Backed up 1.\n" + a, "Backed up 2.\nRemoved 0.\n" + b}),
              "Saved 2 finger-stick readings, the last one " + b +
                  ".\nBacked up 1.\nBacked up 2.\nRemoved 0.");
    // With nothing saved the list window's closing has no text at all.
    EXPECT_EQ(list_closing_text({}), std::nullopt);
    EXPECT_EQ(list_closing_text({"Backed up 1.\nRemoved x.", "Changed y."}),
              "Finger-stick readings closed.\nBacked up 1.\nRemoved x.\nChanged y.");
}

TEST(FingerStickList, RowsOrderSelectionAndTypedFlags) {
    DisplayUnit unit(false);
    // The "automatic" row is left out. A row's flag is true where its serial is "finger stick", so
    // the row from "Meter 7" is not typed.
    ReadingsStore store = store::parse_readings_text(
        "Serial Number,Time,Glucose mg/dL,Kind\r\n"
        "ABC,2026-10-23 19:00,150,automatic\r\n"
        "finger stick,2026-10-23 19:52,120,finger stick\r\n"
        "Meter 7,2026-10-23 19:52,130,finger stick\r\n"
        "finger stick,2026-10-23 19:52,125,finger stick\r\n"
        "finger stick,2026-10-22 08:00,99,finger stick\r\n");
    std::vector<Row> rows = list_rows(store);
    // Newest first; the three readings at 19:52 are expected as 130, 125, 120.
    const std::vector<Row> expected = {{at(19, 52), 130, false},
                                       {at(19, 52), 125, true},
                                       {at(19, 52), 120, true},
                                       {at(8, 0) - timeutil::minutes_per_day, 99, true}};
    EXPECT_EQ(rows, expected);
    std::vector<std::string> texts = row_texts(rows);
    ASSERT_EQ(texts.size(), 4U);
    EXPECT_EQ(texts[0], "130 mg/dL at 7:52 PM" + on_day);
    // An empty list shows one placeholder row.
    EXPECT_EQ(row_texts({}), std::vector<std::string>{std::string(no_readings_text)});

    // The row whose time and mg/dL both match is selected; no match, or no reading being edited,
    // falls back to row 0.
    EXPECT_EQ(row_to_select(rows, Editing{at(19, 52), 120}), 2U);
    EXPECT_EQ(row_to_select(rows, Editing{at(19, 52), 125}), 1U);
    EXPECT_EQ(row_to_select(rows, Editing{at(19, 53), 120}), 0U);
    EXPECT_EQ(row_to_select(rows, std::nullopt), 0U);

    // Only typed rows inside the list can change, so the placeholder row of an empty list cannot.
    EXPECT_FALSE(can_change(rows, 0));  // a meter's reading the store cannot change
    EXPECT_TRUE(can_change(rows, 1));
    EXPECT_FALSE(can_change(rows, 4));  // beyond the rows
    EXPECT_FALSE(can_change(rows, std::nullopt));
    EXPECT_FALSE(can_change({}, 0));  // the no-readings row
}

}  // namespace
}  // namespace tavelin::finger_stick_form
