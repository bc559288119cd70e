/*
 * Tests the sensor form in several parts: its snapshot string, saving a start time, the
 * confirmation text, the refusal to overwrite unreadable settings, and the sensor-change question
 * that marks settings before it is asked. Each test has its own work folder and in-memory
 * credentials. Settings and readings go through the real stores, and `now` is passed in
 * explicitly. The fixture sets 12-hour time formatting, which the typed and expected texts depend
 * on.
 */
#include "bin/tavelin-window/logic/sensor_form.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support/saved_settings.h"
#include "test_support/scoped_overrides.h"
#include "test_support/scoped_work_folder.h"

namespace tavelin::sensor_form {
namespace {

MinuteStamp at(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute) {
    // The result of make_stamp is dereferenced, so only valid dates may be passed.
    return *timeutil::make_stamp(year, month, day, hour, minute);
}

// The form showing the stamp's date, with a typed time.
Form form(MinuteStamp stamp, std::string time_text) {
    Form f;
    date_picker::set_date_entry(f.date, timeutil::day_of(stamp));
    f.time_text = std::move(time_text);
    return f;
}

Form form_at(MinuteStamp stamp) {
    // The time is typed in the current format, so it reads back as the same minute.
    return form(stamp, timeutil::format_time(stamp));
}

class SensorForm : public ::testing::Test {
protected:
    SensorForm() { timeutil::set_24_hour(false); }
    void use_sensor(SensorKind kind) {
        Settings settings;
        settings.sensor = kind;
        ASSERT_EQ(test::save_settings(settings), std::nullopt);
    }
    Settings saved() const { return settings::load().settings; }
    // Adds readings with a fixed serial and value at the given minutes.
    void add_readings(const std::vector<MinuteStamp>& times) {
        ReadingSet readings;
        for (MinuteStamp time : times) readings.insert(Reading{"ABC123", time, 110});
        ASSERT_EQ(store::append_readings(readings), std::nullopt);
    }

    test::ScopedWorkFolder folder_;
    test::ScopedMemoryCredentials credentials_;
};

TEST_F(SensorForm, SnapshotIsTheDayNumberAndTheTrimmedTime) {
    const MinuteStamp stamp = at(2024, 3, 5, 19, 5);
    // The snapshot is the day number, a "|", then the typed time with spaces and tabs trimmed.
    EXPECT_EQ(snapshot(form(stamp, "  7:05 PM \t")),
              std::to_string(timeutil::day_of(stamp)) + "|7:05 PM");
    Form empty;
    empty.date = date_picker::DatePickerModel{};
    EXPECT_EQ(snapshot(empty), std::to_string(timeutil::days_from_civil(2010, 1, 1)) + "|")
        << "lists without a selection count as January 1st, 2010";
}

TEST_F(SensorForm, StartsUpToFiveMinutesAheadAreTaken) {
    struct Case {
        const char* why;
        MinuteStamp now;
        MinuteStamp start;
        bool saved;
    };
    // A start up to 5 minutes after now is accepted, even across midnight, while 6 minutes is
    // refused; a start in the past is accepted.
    const std::vector<Case> cases{
        {"5 minutes ahead", at(2024, 5, 1, 9, 0), at(2024, 5, 1, 9, 5), true},
        {"6 minutes ahead", at(2024, 5, 1, 9, 0), at(2024, 5, 1, 9, 6), false},
        {"5 minutes ahead, past midnight", at(2024, 5, 1, 23, 58), at(2024, 5, 2, 0, 3), true},
        {"6 minutes ahead, past midnight", at(2024, 5, 1, 23, 58), at(2024, 5, 2, 0, 4), false},
        {"the day before, late", at(2024, 5, 2, 0, 1), at(2024, 5, 1, 23, 59), true},
    };
    for (const Case& c : cases) {
        // Saving fresh settings each round clears any start stored by the previous case.
        use_sensor(SensorKind::libre15);
        SaveOutcome outcome = save(form_at(c.start), c.now);
        EXPECT_EQ(outcome.saved, c.saved) << c.why;
        if (c.saved) {
            EXPECT_EQ(saved().sensor_start, c.start) << c.why;
        } else {
            EXPECT_EQ(outcome.message, future_message) << c.why;
            EXPECT_EQ(outcome.focus, Focus::month_list) << c.why;
            EXPECT_EQ(saved().sensor_start, std::nullopt) << "nothing saved: " << c.why;
        }
    }
}

TEST_F(SensorForm, ATimeThatCannotBeReadSavesNothing) {
    const MinuteStamp now = at(2024, 5, 1, 9, 0);
    // A blank time puts focus on the time box and saves nothing.
    SaveOutcome empty = save(form(now, "   "), now);
    EXPECT_FALSE(empty.saved);
    EXPECT_EQ(empty.message, "The time can't be used: no time was typed. Nothing was saved.");
    EXPECT_EQ(empty.focus, Focus::time_box);
    SaveOutcome odd = save(form(now, "half past"), now);
    EXPECT_EQ(odd.message, "The time can't be used: " + timeutil::not_a_time_message("half past") +
                               ". Nothing was saved.");
    // A refused time never even creates the settings file.
    EXPECT_FALSE(folder_.exists("data/settings.txt"));
}

TEST_F(SensorForm, TheConfirmationSaysWhenTheSensorEnds) {
    const MinuteStamp now = at(2024, 5, 20, 10, 0);
    struct Case {
        SensorKind kind;
        MinuteStamp start;
        std::vector<MinuteStamp> readings;
        std::string text;
    };
    const MinuteStamp this_morning = at(2024, 5, 20, 8, 0);
    const MinuteStamp long_ago = at(2024, 5, 1, 8, 0);
    // For Libre15, 15 days plus the one-hour warm-up runs from 8:00 May 20 to 9:00 June 4, which
    // is 14 days and 23 hours after 10:00. For Dexcom G7, 10 days plus 30 minutes gives 8:30 May
    // 30, which is 9 days, 22 hours and 30 minutes away and is shown as 9 days and 22 hours. A
    // first reading at +80 minutes (9:20) moves the end to count from it, with no warm-up added.
    const std::vector<Case> cases{
        {SensorKind::libre15,
         this_morning,
         {},
         "Saved: your sensor was put on May 20th, 2024 at 8:00 AM. It ends on June 4th, 2024 at "
         "9:00 AM: 14 days and 23 hours from now. This adds the one-hour warm-up. After your next "
         "import, it is checked against the sensor's first reading."},
        {SensorKind::dexcom_g7,
         this_morning,
         {},
         "Saved: your sensor was put on May 20th, 2024 at 8:00 AM. It ends on May 30th, 2024 at "
         "8:30 AM: 9 days and 22 hours from now. This adds the 30-minute warm-up. After your next "
         "import, it is checked against the sensor's first reading."},
        // Its first reading came 20 minutes late, so the days count from it.
        {SensorKind::libre15,
         this_morning,
         {this_morning + 80, this_morning + 85},
         "Saved: your sensor was put on May 20th, 2024 at 8:00 AM. It ends on June 4th, 2024 at "
         "9:20 AM: 14 days and 23 hours from now. Its first reading was on May 20th, 2024 at 9:20 "
         "AM, so its days count from then."},
        {SensorKind::dexcom_g7,
         long_ago,
         {},
         "Saved: your sensor was put on May 1st, 2024 at 8:00 AM. With a sensor length of 10 "
         "days, it ended on May 11th, 2024 at 8:30 AM. This adds the 30-minute warm-up. After "
         "your next import, it is checked against the sensor's first reading."},
        {SensorKind::libre14,
         long_ago,
         {long_ago + 60},
         "Saved: your sensor was put on May 1st, 2024 at 8:00 AM. With a sensor length of 14 "
         "days, it ended on May 15th, 2024 at 9:00 AM. Its first reading was on May 1st, 2024 at "
         "9:00 AM, so its days count from then."},
    };
    for (const Case& c : cases) {
        // A fresh folder per case keeps readings and settings from carrying over.
        test::ScopedWorkFolder folder;
        use_sensor(c.kind);
        if (!c.readings.empty()) add_readings(c.readings);
        SaveOutcome outcome = save(form_at(c.start), now);
        EXPECT_TRUE(outcome.saved) << outcome.message;
        EXPECT_EQ(outcome.message, c.text);
    }
}

TEST_F(SensorForm, UnreadableSettingsAreNeverReplaced) {
    // These bytes are not valid UTF-8 text, so the settings file cannot be read.
    const std::string utf16("\xFF\xFEs\0e\0n\0s\0o\0r\0=\0d\0e\0x\0", 22);
    folder_.write("data/settings.txt", utf16);
    const MinuteStamp now = at(2024, 5, 20, 10, 0);
    SaveOutcome outcome = save(form_at(now), now);
    EXPECT_FALSE(outcome.saved);
    EXPECT_EQ(outcome.message, settings::not_utf8_save_message);
    // The refused save leaves the file unchanged, byte for byte.
    EXPECT_EQ(folder_.read("data/settings.txt"), utf16);

    // Nor does the sensor-change question mark anything in them.
    ReadingsStore none;
    EXPECT_EQ(prepare_change_question(none, now), std::nullopt);
    EXPECT_EQ(folder_.read("data/settings.txt"), utf16);
}

TEST_F(SensorForm, EachKindOfChangeIsMarkedBeforeItIsAsked) {
    const MinuteStamp now = at(2024, 7, 1, 12, 0);
    const MinuteStamp start = at(2024, 6, 10, 8, 0);  // a Libre sensor that ended June 25th
    // 60 + 21600 minutes is one hour plus 15 days, so the sensor ended at 9:00 June 25.
    const MinuteStamp end = start + 60 + 21600;
    const gaps::Gap gap{at(2024, 6, 30, 10, 0), at(2024, 6, 30, 11, 30)};
    // Makes stamps every 5 minutes from `from` up to, but not including, `to`.
    auto every_five = [](MinuteStamp from, MinuteStamp to) {
        std::vector<MinuteStamp> times;
        for (MinuteStamp t = from; t < to; t += 5) times.push_back(t);
        return times;
    };
    struct Case {
        sensor::ChangeKind kind;
        bool started;
        std::vector<MinuteStamp> times;
        std::string food_log;
        bool end_asked;
        bool readings_asked;
        std::optional<MinuteStamp> gap_asked;  // beyond what the start sets
    };
    // The readings run for 600 minutes up to the gap start and then from the gap end to now,
    // leaving 10:00–11:30 empty.
    std::vector<MinuteStamp> around_gap = every_five(gap.start - 600, gap.start);
    for (MinuteStamp t : every_five(gap.end, now)) around_gap.push_back(t);
    // The first case has no readings past the end and the second has readings at end − 10 and end
    // + 100. The third has no start, the gap above, and a food-log sensor mention at 11:30 that
    // day.
    const std::vector<Case> cases{
        {sensor::ChangeKind::should_have_ended, true, {}, "", true, false, std::nullopt},
        {sensor::ChangeKind::readings_after_end,
         true,
         {end - 10, end + 100},
         "",
         true,
         true,
         std::nullopt},
        {sensor::ChangeKind::gap, false, around_gap, "11:30 AM 6/30/2024\r\nNew sensor on\r\n",
         false, false, gap.end},
    };
    for (const Case& c : cases) {
        test::ScopedWorkFolder folder;
        Settings settings;
        if (c.started) sensor::set_start(settings, start);
        ASSERT_EQ(test::save_settings(settings), std::nullopt);
        if (!c.food_log.empty()) folder.write("data/log.txt", c.food_log);
        std::vector<Reading> readings;
        for (MinuteStamp t : c.times) readings.push_back(Reading{"ABC123", t, 110});
        ReadingsStore store = ReadingsStore::from_readings(readings);

        std::optional<sensor::NewSensorQuestion> question = prepare_change_question(store, now);
        ASSERT_TRUE(question.has_value()) << static_cast<int>(c.kind);
        std::vector<gaps::SensorMention> mentions = gaps::food_log_sensor_mentions();
        std::vector<MinuteStamp> times = store::sensor_times(store);
        // The change is worked out again from the same inputs, so the prepared question can be
        // compared with a question built directly.
        std::optional<sensor::SensorChange> change =
            sensor::detect_new_sensor(settings, times, mentions, now);
        ASSERT_TRUE(change.has_value());
        EXPECT_EQ(change->kind, c.kind);
        EXPECT_EQ(*question, sensor::new_sensor_question(*change, settings, now));

        // The marks are in the file before the question is shown.
        Settings marked = settings::load().settings;
        EXPECT_EQ(marked.sensor_end_asked, c.end_asked) << static_cast<int>(c.kind);
        EXPECT_EQ(marked.sensor_readings_asked, c.readings_asked) << static_cast<int>(c.kind);
        // Only the gap case moves sensor_gap_asked; in the other cases it keeps the value from the
        // saved settings.
        EXPECT_EQ(marked.sensor_gap_asked, c.gap_asked ? c.gap_asked : settings.sensor_gap_asked)
            << static_cast<int>(c.kind);
        EXPECT_EQ(marked.sensor_start, settings.sensor_start) << "nothing else changes";
        // The marks saved by the first call make a second call return no question.
        EXPECT_EQ(prepare_change_question(store, now), std::nullopt)
            << "asked once: " << static_cast<int>(c.kind);
    }
}

TEST_F(SensorForm, NoLikelyChangeAsksAndSavesNothing) {
    const MinuteStamp now = at(2024, 7, 1, 12, 0);
    ReadingsStore none;
    EXPECT_EQ(prepare_change_question(none, now), std::nullopt);
    // With no readings and no settings, nothing is asked and the settings file is not created.
    EXPECT_FALSE(folder_.exists("data/settings.txt"));
}

}  // namespace
}  // namespace tavelin::sensor_form
