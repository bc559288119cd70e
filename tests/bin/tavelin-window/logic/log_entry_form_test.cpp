/*
 * Tests the logic behind the Add log entry window and Open my log. It covers checking the typed
 * time and entry text, the note about saved sensor readings, the closing summary, whether Cancel
 * asks, and the Notepad message. Each function takes plain values and returns the text or result
 * shown, so cases are compared directly.
 */
#include "bin/tavelin-window/logic/log_entry_form.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/timeutil.h"
#include "test_support/sensor_files.h"

namespace tavelin::log_entry_form {
namespace {

// Builds a stamp on 2026-10-23 and dereferences it unchecked, so only valid hours and minutes may
// be passed.
MinuteStamp at(int64_t hour, int64_t minute) {
    return *timeutil::make_stamp(2026, 10, 23, hour, minute);
}

TEST(LogEntrySave, TheTimeIsCheckedBeforeTheEntry) {
    struct Case {
        const char* time;
        const char* entry;
        std::string message;
        Field field;
    };
    // The time is checked first, so an empty time reports the time error even with an empty entry.
    // An entry of only spaces and line breaks counts as empty.
    const std::vector<Case> cases = {
        {"", "", "The time can't be used: no time was typed. Nothing was saved.", Field::time},
        {"7:52 PM", " \r\n\t", "Type what you want to write in the entry first, then press Save.",
         Field::entry},
        {"7:52 PM", "", "Type what you want to write in the entry first, then press Save.",
         Field::entry},
    };
    for (const Case& c : cases) {
        Checked checked = check(c.time, c.entry);
        EXPECT_FALSE(checked.time) << c.time;
        EXPECT_EQ(checked.message, c.message);
        EXPECT_EQ(checked.field, c.field) << c.time;
    }
    Checked good = check("19:05", "toast");
    ASSERT_TRUE(good.time);
    EXPECT_EQ(*good.time, (timeutil::TypedTime{19, 5}));
}

TEST(LogEntrySave, TheReadingNoteFollowsTheNewestSensorReading) {
    const std::string header = "Serial Number,Time,Glucose mg/dL,Kind\r\n";
    // Prefixes the CSV header and wraps the parsed readings in a LoadResult with no error text.
    auto loaded = [&](const std::string& lines) {
        return store::LoadResult{store::parse_readings_text(header + lines), {}};
    };
    // Each sensor kind names its own export file in the note.
    for (const test::KindFile& k : test::kind_files) {
        SCOPED_TRACE(sensor::kind_name(k.kind));
        const std::string file(k.file);
        const std::string none =
            "\n\nYou have no saved readings yet, so this entry's sugar numbers will appear once "
            "you import a " +
            file + ".";
        struct Case {
            const char* what;
            store::LoadResult loaded;
            MinuteStamp entry;
            std::string note;
        };
        // Finger sticks don't count as sensor readings. The newest reading, 19:51, is used even
        // though it is listed first. A reading at or after the entry's minute needs no note.
        const std::vector<Case> cases = {
            {"empty file", loaded(""), at(19, 52), none},
            {"only finger sticks", loaded("finger stick,2026-10-23 19:00,130,finger stick\r\n"),
             at(19, 52), none},
            {"unreadable", store::LoadResult{std::nullopt, "cannot read"}, at(19, 52), none},
            {"readings end before",
             loaded("ABC,2026-10-23 19:51,120,automatic\r\nABC,2026-10-23 19:00,118,scan\r\n"),
             at(19, 52),
             "\n\nYour saved readings end at October 23rd, 2026 at 7:51 PM, before this entry, so "
             "its sugar numbers will appear once you import a newer " +
                 file + "."},
            {"the same minute", loaded("ABC,2026-10-23 19:52,120,automatic\r\n"), at(19, 52), ""},
            {"a later reading", loaded("ABC,2026-10-23 20:10,120,automatic\r\n"), at(19, 52), ""},
        };
        for (const Case& c : cases) {
            EXPECT_EQ(reading_note(c.loaded, c.entry, k.kind), c.note) << c.what;
        }
    }
}

TEST(LogEntryClosing, CountsTheSavesAndListsTheirNotesInOrder) {
    const std::string first = "7:52 PM on Friday, October 23rd, 2026";
    const std::string second = "8:10 PM on Friday, October 23rd, 2026";
    struct Case {
        std::vector<std::string> saved;
        std::string text;
    };
    // Each saved string ends with the entry's time text, and earlier lines are notes listed after
    // the summary in save order, with CR removed. Several saves name only the last time, and
    // repeats are counted.
    const std::vector<Case> cases = {
        {{}, "Add log entry closed. Nothing was saved."},
        {{first}, "Saved your food log entry for " + first + "."},
        {{"Created your food log.\n" + first},
         "Saved your food log entry for " + first + ".\nCreated your food log."},
        {{"Backed up A.\nRemoved old B.\n" + first, "Backed up C.\r\n" + second},
         "Saved 2 food log entries, the last one for " + second +
             ".\nBacked up A.\nRemoved old B.\nBacked up C."},
        {{first, second, second}, "Saved 3 food log entries, the last one for " + second + "."},
    };
    for (const Case& c : cases) EXPECT_EQ(closing_text(c.saved), c.text);
}

TEST(LogEntryCancel, OnlyTypedTextAsks) {
    // Only text with something besides whitespace makes Cancel ask.
    EXPECT_FALSE(cancel_asks(""));
    EXPECT_FALSE(cancel_asks("   \r\n "));
    EXPECT_TRUE(cancel_asks(" x "));
}

TEST(OpenMyLog, TheTextSaysWhatWasCreatedAndWhetherNotepadStarted) {
    const std::string opened =
        "Opened your food log in Notepad. Put each entry's time and date on its own line, such "
        "as 7:52 PM 10/29/2026 (in Notepad, F5 writes the time and date for you), then your "
        "words, then a blank line. Save in Notepad when you are done.";
    const std::string created = "Created your food log, log.txt, in this program's data folder.\n";
    const std::string failed =
        "Notepad could not be opened. Your food log is C:\\T\\data\\log.txt.";
    // The first flag adds the created line. The second picks the opened instructions or the
    // failure message naming the log's path.
    EXPECT_EQ(notepad_text(false, true, "C:\\T\\data\\log.txt"), opened);
    EXPECT_EQ(notepad_text(true, true, "C:\\T\\data\\log.txt"), created + opened);
    EXPECT_EQ(notepad_text(false, false, "C:\\T\\data\\log.txt"), failed);
    EXPECT_EQ(notepad_text(true, false, "C:\\T\\data\\log.txt"), created + failed);
}

}  // namespace
}  // namespace tavelin::log_entry_form
