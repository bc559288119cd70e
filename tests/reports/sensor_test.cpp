/*
 * Checks the sensor-wear functions in reports/sensor.h. Each test builds a Settings value, calls
 * one function and compares the fields it wrote or the text it returned. The Sensor fixture adds
 * helpers that fill Settings with a kind and a start time, and that append readings every five
 * minutes. It also fixes 08:00 on 1 May 2024 as the usual start. Stamps count minutes, so eight +
 * 60 is 09:00 and 1440 is one day. Several tests pass one Settings through successive calls,
 * because set_start and check_first_reading write back into it and the later checks depend on
 * those writes.
 */
#include "reports/sensor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support/report_fixture.h"

namespace tavelin::sensor {
namespace {

// Every test in this file uses this fixture; its helpers are static, and only eight is per
// instance.
class Sensor : public test::ReportTest {
protected:
    // Returns Settings with only the kind and start filled in; every other field keeps its
    // default, so there is no ready time and no asked flag.
    static Settings started(SensorKind kind, MinuteStamp start) {
        Settings settings;
        settings.sensor = kind;
        settings.sensor_start = start;
        return settings;
    }

    // Readings every 5 minutes from `first` to `last`, both included.
    static void add_every_five(std::vector<MinuteStamp>& times, MinuteStamp first,
                               MinuteStamp last) {
        // Appends rather than replaces, so calls with rising ranges build one sorted list; it
        // stops at the last five-minute step not past last, and adds nothing when first is after
        // last.
        for (MinuteStamp time = first; time <= last; time += 5) times.push_back(time);
    }

    // 08:00 on 1 May 2024, the start most cases use.
    const MinuteStamp eight = at(2024, 5, 1, 8, 0);
};

// The test expects libre15 before anything is set, and that current_kind reads back what
// set_current_kind stored.
TEST_F(Sensor, TheCurrentKindIsProcessWide) {
    EXPECT_EQ(current_kind(), SensorKind::libre15);
    set_current_kind(SensorKind::dexcom_g7);
    EXPECT_EQ(current_kind(), SensorKind::dexcom_g7);
}

// The end is start + warm-up + wear. For libre15 started at 08:00 that is 08:00 + 60 minutes + 15
// days = May 16 09:00, and libre14 is one day less. For dexcom_g7 it is 08:00 + 30 minutes + 10
// days = May 11 08:30. Libre kinds have no grace, so grace end equals end, while both Dexcom kinds
// add 12 hours.
TEST_F(Sensor, EndAndGraceEndPerKind) {
    struct Case {
        SensorKind kind;
        MinuteStamp end;
        MinuteStamp grace_end;
    };
    const Case cases[] = {
        {SensorKind::libre15, at(2024, 5, 16, 9, 0), at(2024, 5, 16, 9, 0)},
        {SensorKind::libre14, at(2024, 5, 15, 9, 0), at(2024, 5, 15, 9, 0)},
        {SensorKind::dexcom_g7_15, at(2024, 5, 16, 9, 0), at(2024, 5, 16, 21, 0)},
        {SensorKind::dexcom_g7, at(2024, 5, 11, 8, 30), at(2024, 5, 11, 20, 30)},
    };
    for (const Case& c : cases) {
        Settings settings = started(c.kind, eight);
        EXPECT_EQ(end_time(settings), c.end) << kind_name(c.kind);
        EXPECT_EQ(grace_end_time(settings), c.grace_end) << kind_name(c.kind);
        // Once a first reading is known, the end counts from it instead of from the start: ready
        // at 09:40 gives 09:40 plus the kind's wear.
        settings.sensor_ready = eight + 100;
        EXPECT_EQ(end_time(settings), eight + 100 + timing(c.kind).wear)
            << "from the first reading";
    }
    // A default Settings has no start, so neither time exists.
    EXPECT_EQ(end_time(Settings{}), std::nullopt);
    EXPECT_EQ(grace_end_time(Settings{}), std::nullopt);
}

// set_start replaces the start and clears what belonged to the old sensor; each field is first
// given an old value so that every reset shows.
TEST_F(Sensor, ANewStartBeginsTheCycleAgain) {
    Settings settings = started(SensorKind::libre15, eight - 30000);
    settings.sensor_ready = eight - 29900;
    settings.sensor_warned = 1;
    settings.sensor_end_asked = true;
    settings.sensor_readings_asked = true;
    settings.sensor_gap_asked = eight + 500;
    set_start(settings, eight);
    EXPECT_EQ(settings.sensor_start, eight);
    EXPECT_EQ(settings.sensor_ready, std::nullopt);
    // 4 lies above the highest reminder level, 3, so every reminder level can be given again for
    // the new sensor.
    EXPECT_EQ(settings.sensor_warned, 4);
    EXPECT_FALSE(settings.sensor_end_asked);
    EXPECT_FALSE(settings.sensor_readings_asked);
    // sensor_gap_asked is kept when it is later than the new warm-up end, here eight + 60.
    EXPECT_EQ(settings.sensor_gap_asked, eight + 500) << "a later old value stays";

    settings.sensor_gap_asked = eight - 100;
    set_start(settings, eight);
    // An earlier value is lifted to the warm-up end, 60 minutes after the start for libre15.
    EXPECT_EQ(settings.sensor_gap_asked, eight + 60) << "the end of the warm-up";
    settings.sensor_gap_asked.reset();
    settings.sensor = SensorKind::dexcom_g7;
    set_start(settings, eight);
    // An empty value is set as well, with the Dexcom warm-up of 30 minutes.
    EXPECT_EQ(settings.sensor_gap_asked, eight + 30);
}

// check_first_reading takes the first reading after a pause as the new sensor's first reading and
// compares it with the expected warm-up end, eight + 60.
TEST_F(Sensor, TheFirstReadingCheck) {
    // The old sensor read until 07:30; the new one was put on at 08:00.
    std::vector<MinuteStamp> old_sensor;
    // Old readings run up to eight - 30, so the earliest new reading, at eight + 50, follows an
    // 80-minute pause.
    add_every_five(old_sensor, eight - 3000, eight - 30);
    struct Case {
        MinuteStamp first_new;  // 0: none
        std::optional<MinuteStamp> ready;
        bool moved;
    };
    // Within 5 minutes of 09:00 (08:55 to 09:05) the expected time is stored and nothing is said.
    // Further off, the reading itself becomes sensor_ready and a message is returned. Nothing
    // found after eight + 360 is taken.
    const Case cases[] = {
        {eight + 50, eight + 50, true},    // 10 minutes early
        {eight + 54, eight + 54, true},    // 6 minutes early
        {eight + 56, eight + 60, false},   // 4 minutes early
        {eight + 64, eight + 60, false},   // 4 minutes late
        {eight + 65, eight + 60, false},   // 5 minutes late
        {eight + 66, eight + 66, true},    // 6 minutes late
        {eight + 360, eight + 360, true},  // the last minute of the window
        {eight + 361, std::nullopt, false},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh copy of the old readings and fresh Settings, because
        // check_first_reading writes sensor_ready.
        std::vector<MinuteStamp> times = old_sensor;
        add_every_five(times, c.first_new, c.first_new + 600);
        Settings settings = started(SensorKind::libre15, eight);
        std::optional<std::string> message = check_first_reading(settings, times);
        EXPECT_EQ(settings.sensor_ready, c.ready) << timeutil::stamp_text(c.first_new);
        EXPECT_EQ(message.has_value(), c.moved) << timeutil::stamp_text(c.first_new);
    }

    std::vector<MinuteStamp> times = old_sensor;
    add_every_five(times, eight + 50, eight + 600);
    Settings settings = started(SensorKind::libre15, eight);
    // An early first reading at 08:50 moves the end to 08:50 + 15 days, and the message gives both
    // stamps.
    EXPECT_EQ(check_first_reading(settings, times),
              "Your sensor's first reading was on May 1st, 2024 at 8:50 AM, so that is when its "
              "warm-up ended. Its end has been moved to May 16th, 2024 at 8:50 AM.");
    EXPECT_EQ(end_time(settings), at(2024, 5, 16, 8, 50));
    // With sensor_ready now set, a second call returns nothing.
    EXPECT_EQ(check_first_reading(settings, times), std::nullopt) << "done for this sensor";
}

// sensor_ready stays empty whenever no qualifying pause or no reading is found.
TEST_F(Sensor, TheFirstReadingCheckWaitsWhenNothingIsFound) {
    // Readings without a pause over 44 minutes right through the window.
    std::vector<MinuteStamp> times;
    add_every_five(times, eight - 3000, eight + 2000);
    Settings settings = started(SensorKind::libre15, eight);
    EXPECT_EQ(check_first_reading(settings, times), std::nullopt);
    EXPECT_EQ(settings.sensor_ready, std::nullopt);

    // eight - 14 to eight + 30 is a pause of exactly 44 minutes, which is not enough.
    std::vector<MinuteStamp> pause_of_44{eight - 14, eight + 30};
    EXPECT_EQ(check_first_reading(settings, pause_of_44), std::nullopt);
    EXPECT_EQ(settings.sensor_ready, std::nullopt);
    // An empty list also leaves sensor_ready empty.
    EXPECT_EQ(check_first_reading(settings, {}), std::nullopt);
    EXPECT_EQ(settings.sensor_ready, std::nullopt);

    // The first of all readings counts even without a pause before it.
    std::vector<MinuteStamp> first_ever{eight + 62, eight + 67};
    EXPECT_EQ(check_first_reading(settings, first_ever), std::nullopt);
    // eight + 62 is 2 minutes from the expected 09:00, so the expected time is stored and no
    // message is given; the calls above left these settings unchanged.
    EXPECT_EQ(settings.sensor_ready, eight + 60);

    // Without a start there is no expected warm-up end, so nothing is stored.
    Settings no_start;
    EXPECT_EQ(check_first_reading(no_start, first_ever), std::nullopt);
    EXPECT_EQ(no_start.sensor_ready, std::nullopt);
}

// From one day up, only whole days and whole hours are shown and the minutes are dropped. 2879 is
// 1 day 23 hours 59 minutes and reads "1 day and 23 hours"; 1499 reads "1 day". Below a day, hours
// and minutes are joined without "and". Zero and negative values read "0 minutes".
TEST_F(Sensor, DurationWords) {
    struct Case {
        int64_t minutes;
        const char* words;
    };
    const Case cases[] = {
        {2879, "1 day and 23 hours"},
        {1499, "1 day"},
        {1500, "1 day and 1 hour"},
        {1440, "1 day"},
        {1560, "1 day and 2 hours"},
        {2880, "2 days"},
        {3185, "2 days and 5 hours"},
        {1439, "23 hours 59 minutes"},
        {61, "1 hour 1 minute"},
        {0, "0 minutes"},
        {-5, "0 minutes"},
    };
    for (const Case& c : cases) EXPECT_EQ(duration_words(c.minutes), c.words) << c.minutes;
}

// The level follows the minutes left before the end. 1 to 1440 gives level 1, 1441 to 2880 gives
// level 2, and 2881 to 4320 gives level 3. More than 4320 minutes, the end itself or any time
// after it gives no reminder.
TEST_F(Sensor, Reminders) {
    struct Case {
        int64_t left;
        int64_t level;  // 0: none
    };
    const Case cases[] = {{-5, 0},   {0, 0},    {1, 1},    {1440, 1}, {1441, 2},
                          {2880, 2}, {2881, 3}, {4320, 3}, {4321, 0}};
    Settings settings = started(SensorKind::libre15, eight);
    // May 16 09:00, the libre15 end for a start at eight.
    const MinuteStamp end = *end_time(settings);
    for (const Case& c : cases) {
        std::optional<Reminder> found = reminder(settings, end - c.left);
        EXPECT_EQ(found ? found->level : 0, c.level) << c.left;
    }

    // With sensor_warned at 2, a level-2 time gives nothing but a level-1 time still gives level
    // 1; with sensor_warned at 1, level 1 is silent too.
    settings.sensor_warned = 2;
    EXPECT_EQ(reminder(settings, end - 2000), std::nullopt) << "level 2 was already told";
    ASSERT_TRUE(reminder(settings, end - 1000));
    EXPECT_EQ(reminder(settings, end - 1000)->level, 1);
    settings.sensor_warned = 1;
    EXPECT_EQ(reminder(settings, end - 1000), std::nullopt);
    EXPECT_EQ(reminder(Settings{}, end - 1000), std::nullopt) << "no start";

    // 1500 minutes left is 1 day and 1 hour; a Libre text has no grace sentence.
    EXPECT_EQ(
        reminder(started(SensorKind::libre15, eight), end - 1500)->text,
        "Your sensor ends in 1 day and 1 hour, on May 16th, 2024 at 9:00 AM.\n\nThe Libre app "
        "is the main place to check how long your sensor has left. This is only another way "
        "to see it, and it is only right if you enter each new sensor in Sensor days left.");
    // 4000 minutes left is 2 days 18 hours 40 minutes, shown as 2 days and 18 hours, and the
    // Dexcom text adds the 12-hour grace until 20:30.
    Settings dexcom = started(SensorKind::dexcom_g7, eight);
    EXPECT_EQ(reminder(dexcom, *end_time(dexcom) - 4000)->text,
              "Your sensor ends in 2 days and 18 hours, on May 11th, 2024 at 8:30 AM. Dexcom gives "
              "12 more hours to change it, until May 11th, 2024 at 8:30 PM.\n\nThe Dexcom app is "
              "the main place to check how long your sensor has left. This is only another way to "
              "see it, and it is only right if you enter each new sensor in Sensor days left.");
}

// Each status text ends with a tail naming the kind's app, warm-up and length; a default Settings
// gets the libre15 tail.
TEST_F(Sensor, StatusTexts) {
    const std::string libre_tail =
        "\nEnter the date and time you put the sensor on and started it in the Libre app, not "
        "when the one-hour warm-up ended. The program adds the warm-up itself.\nSensor length in "
        "Settings: 15 days (FreeStyle Libre 2 Plus or 3 Plus).\nThe Libre app is the main place "
        "to check how long your sensor has left. This is only another way to see it, and it is "
        "only right if you enter each new sensor in Sensor days left.";
    EXPECT_EQ(status_text(Settings{}, eight),
              "No sensor date has been saved yet. Enter the date and time you put on your sensor "
              "below, then press Save." +
                  libre_tail);

    Settings libre = started(SensorKind::libre15, eight);
    // The start is 3 minutes ahead of now, so the end at May 16 09:00 is 15 days 1 hour 3 minutes
    // away and shows as 15 days and 1 hour.
    EXPECT_EQ(status_text(libre, eight - 3),
              "Your sensor ends on May 16th, 2024 at 9:00 AM: 15 days and 1 hour from now. It was "
              "put on May 1st, 2024 at 8:00 AM. Its days count from when its one-hour warm-up "
              "ends, so the program adds an hour. After your next import, this is checked against "
              "the sensor's first reading. If you put on a new one, enter the date and time below, "
              "then press Save." +
                  libre_tail)
        << "a start a few minutes ahead";
    // The first reading came on time and now is exactly the end, so the text is already in the
    // past tense.
    libre.sensor_ready = eight + 60;
    EXPECT_EQ(status_text(libre, at(2024, 5, 16, 9, 0)),
              "Your last sensor was put on May 1st, 2024 at 8:00 AM and ended on May 16th, 2024 at "
              "9:00 AM. Its first reading came at the end of its one-hour warm-up, so its days "
              "count from May 1st, 2024 at 9:00 AM. If you have put on a new one, enter the date "
              "and time below, then press Save." +
                  libre_tail)
        << "a Libre sensor has no grace";

    // A ready time of 08:45 moves the end to May 11 08:45. From May 2 08:00 that is 9 days 45
    // minutes, shown as 9 days.
    Settings dexcom = started(SensorKind::dexcom_g7, eight);
    dexcom.sensor_ready = eight + 45;
    const std::string dexcom_tail =
        "\nEnter the date and time you put the sensor on and started it in the Dexcom app, not "
        "when the 30-minute warm-up ended. The program adds the warm-up itself.\nSensor length in "
        "Settings: 10 days (Dexcom G7).\nThe Dexcom app is the main place to check how long your "
        "sensor has left. This is only another way to see it, and it is only right if you enter "
        "each new sensor in Sensor days left.";
    EXPECT_EQ(
        status_text(dexcom, at(2024, 5, 2, 8, 0)),
        "Your sensor ends on May 11th, 2024 at 8:45 AM: 9 days from now. Dexcom gives 12 more "
        "hours to change it, until May 11th, 2024 at 8:45 PM. It was put on May 1st, 2024 at "
        "8:00 AM. Its first reading was on May 1st, 2024 at 8:45 AM, and its days count from "
        "then. If you put on a new one, enter the date and time below, then press Save." +
            dexcom_tail);
    // At the end itself, a Dexcom text turns to the 12-hour grace period.
    EXPECT_EQ(
        status_text(dexcom, at(2024, 5, 11, 8, 45)),
        "Your sensor's time was up on May 11th, 2024 at 8:45 AM, and its grace period ends on "
        "May 11th, 2024 at 8:45 PM: 12 hours from now. It was put on May 1st, 2024 at 8:00 "
        "AM. Its first reading was on May 1st, 2024 at 8:45 AM, and its days count from then. "
        "If you put on a new one, enter the date and time below, then press Save." +
            dexcom_tail);
    // At the grace end, the sensor counts as the last one.
    EXPECT_TRUE(
        status_text(dexcom, at(2024, 5, 11, 20, 45)).starts_with("Your last sensor was put on"));
}

// With no food-log mentions, only the time after the end is examined. A pause longer than the
// warm-up followed by readings gives readings_after_end at the first of them; readings that run on
// give should_have_ended.
TEST_F(Sensor, AfterTheEndReadingsOrTheEndItself) {
    Settings settings = started(SensorKind::libre15, eight);
    const MinuteStamp end = *end_time(settings);
    const MinuteStamp now = end + 2000;
    std::vector<MinuteStamp> with_new_sensor;
    // Readings stop at end - 100 and resume at end + 300, a 400-minute pause across the end.
    add_every_five(with_new_sensor, eight + 60, end - 100);
    add_every_five(with_new_sensor, end + 300, end + 1000);
    std::vector<MinuteStamp> running_on;
    add_every_five(running_on, eight + 60, end + 1000);

    EXPECT_EQ(detect_new_sensor(settings, with_new_sensor, {}, now),
              (SensorChange{ChangeKind::readings_after_end, end + 300, 0}));
    EXPECT_EQ(detect_new_sensor(settings, running_on, {}, now),
              (SensorChange{ChangeKind::should_have_ended, 0, 0}))
        << "readings running on past a Libre end are the old sensor's";

    // Once readings were asked about, only the end question remains; once the end was asked about
    // too, nothing is returned.
    settings.sensor_readings_asked = true;
    EXPECT_EQ(detect_new_sensor(settings, with_new_sensor, {}, now),
              (SensorChange{ChangeKind::should_have_ended, 0, 0}));
    settings.sensor_end_asked = true;
    EXPECT_EQ(detect_new_sensor(settings, with_new_sensor, {}, now), std::nullopt)
        << "no gap search after the end";

    // A pause of exactly the warm-up does not count.
    Settings fresh = started(SensorKind::libre15, eight);
    std::vector<MinuteStamp> pause_of_60{end - 10, end + 50};
    EXPECT_EQ(detect_new_sensor(fresh, pause_of_60, {}, now)->kind, ChangeKind::should_have_ended);
    // end - 10 to end + 51 is 61 minutes, one more than the libre15 warm-up, and counts.
    std::vector<MinuteStamp> pause_of_61{end - 10, end + 51};
    EXPECT_EQ(detect_new_sensor(fresh, pause_of_61, {}, now),
              (SensorChange{ChangeKind::readings_after_end, end + 51, 0}));
}

// A gap is returned only when a sensor mention goes with it, it ends after sensor_gap_asked, and
// it ends more than 120 minutes after a libre15 start. Of the gaps that qualify, the newer one is
// returned.
TEST_F(Sensor, GapsThatCouldBeASensorChange) {
    const MinuteStamp now = at(2024, 7, 1, 12, 0);
    // Two gaps with a food-log mention at each; readings every 5 minutes around them.
    auto times_with_gaps = [&](std::vector<gaps::Gap> list) {
        std::vector<MinuteStamp> times;
        // Readings begin 40000 minutes back, well before the older gap.
        MinuteStamp from = now - 40000;
        for (const auto& gap : list) {
            add_every_five(times, from, gap.start);
            // Readings resume at each gap's end, so each gap has none inside it.
            from = gap.end;
        }
        add_every_five(times, from, now);
        return times;
    };
    struct Case {
        MinuteStamp newer_end;  // the newer gap's end (it lasts 90 minutes)
        std::optional<MinuteStamp> asked;
        std::optional<MinuteStamp> start;
        bool found;  // the newer gap is found (else none: every older one is skipped too)
        const char* why;
    };
    // The older gap ends about 14 days back, inside the 16-day search.
    const MinuteStamp older_end = now - 20000;
    const Case cases[] = {
        {now - 1000, std::nullopt, std::nullopt, true, "the newest first"},
        {now - 1000, now - 1000, std::nullopt, false, "an asked gap and the older ones"},
        {now - 1000, now - 1001, std::nullopt, true, "asked about an earlier one"},
        {now - 1000, std::nullopt, now - 1120, false, "the new sensor's own start-up gap"},
        {now - 1000, std::nullopt, now - 1121, true, "a gap ending 121 minutes after the start"},
    };
    for (const Case& c : cases) {
        // The newer gap comes second, so any found result must equal list[1].
        const std::vector<gaps::Gap> list{{older_end - 90, older_end},
                                          {c.newer_end - 90, c.newer_end}};
        const std::vector<gaps::SensorMention> mentions{{older_end, "sensor"},
                                                        {c.newer_end, "sensor"}};
        Settings settings;
        settings.sensor_gap_asked = c.asked;
        if (c.start) {
            settings.sensor_start = c.start;
            // The ready time is the on-time warm-up end, 60 minutes after the start.
            settings.sensor_ready = *c.start + 60;
        }
        std::optional<SensorChange> expected;
        if (c.found) expected = SensorChange{ChangeKind::gap, list[1].start, list[1].end};
        EXPECT_EQ(detect_new_sensor(settings, times_with_gaps(list), mentions, now), expected)
            << c.why;
    }

    // Dexcom G7 sensors start up quicker: 60 minutes after the start.
    Settings dexcom;
    dexcom.sensor = SensorKind::dexcom_g7;
    dexcom.sensor_start = now - 1060;
    const std::vector<gaps::Gap> own{{now - 1090, now - 1000}};
    const std::vector<gaps::SensorMention> own_mention{{now - 1000, "sensor"}};
    EXPECT_EQ(detect_new_sensor(dexcom, times_with_gaps(own), own_mention, now), std::nullopt);
    // One minute earlier, the gap ends 61 minutes after the start and is taken.
    dexcom.sensor_start = now - 1061;
    EXPECT_EQ(detect_new_sensor(dexcom, times_with_gaps(own), own_mention, now)->kind,
              ChangeKind::gap);
}

// 23040 minutes is 16 days: a gap ending 23039 minutes back is found, and one ending 23040 back is
// not.
TEST_F(Sensor, GapsAreAskedAboutForSixteenDays) {
    const MinuteStamp now = at(2024, 7, 1, 12, 0);
    for (int64_t ago : {23039, 23040}) {
        const gaps::Gap gap{now - ago - 90, now - ago};
        std::vector<MinuteStamp> times;
        add_every_five(times, gap.start - 500, gap.start);
        add_every_five(times, gap.end, now);
        const std::vector<gaps::SensorMention> mentions{{gap.end, "sensor"}};
        auto found = detect_new_sensor(Settings{}, times, mentions, now);
        EXPECT_EQ(found.has_value(), ago == 23039) << ago;
    }
    // Only a gap whose explanation says it could be a sensor change is taken.
    std::vector<MinuteStamp> plain{now - 500, now - 300, now - 100};
    EXPECT_EQ(detect_new_sensor(Settings{}, plain, {}, now), std::nullopt);
    // A mention of "sensors" at the older gap's start is enough for that gap.
    const std::vector<gaps::SensorMention> at_older{{now - 500, "sensors"}};
    EXPECT_EQ(detect_new_sensor(Settings{}, plain, at_older, now),
              (SensorChange{ChangeKind::gap, now - 500, now - 300}))
        << "the newer gap has no cause, so the older one is taken";
}

// The proposed start is one warm-up before readings came back. A gap ending 10:00 gives 09:00, and
// readings after the end starting 07:00 give 06:00. For should_have_ended the proposal is now.
TEST_F(Sensor, TheThreeQuestions) {
    Settings settings = started(SensorKind::libre15, eight);
    const MinuteStamp now = at(2024, 5, 20, 10, 0);
    const SensorChange gap{ChangeKind::gap, at(2024, 5, 16, 8, 0), at(2024, 5, 16, 10, 0)};
    EXPECT_EQ(
        new_sensor_question(gap, settings, now),
        (NewSensorQuestion{
            "There is a gap in your readings from May 16th, 2024 at 8:00 AM to May 16th, 2024 "
            "at 10:00 AM, which could be a sensor change. Did you put on a new sensor "
            "then?\n\nYes lets you enter when you put it on. It will start on about an hour "
            "before readings started again, because a new sensor warms up for about an hour, "
            "and you can change it.",
            at(2024, 5, 16, 9, 0)}));
    const SensorChange after{ChangeKind::readings_after_end, at(2024, 5, 17, 7, 0), 0};
    EXPECT_EQ(
        new_sensor_question(after, settings, now),
        (NewSensorQuestion{
            "Your last sensor ended on May 16th, 2024 at 9:00 AM, but there are readings "
            "from after that, starting on May 17th, 2024 at 7:00 AM. So you may have put on a "
            "new sensor. Did you?\n\nYes lets you enter when you put it on. It will start on "
            "about an hour before those readings, because a new sensor warms up for about an "
            "hour, and you can change it.",
            at(2024, 5, 17, 6, 0)}));
    const SensorChange ended{ChangeKind::should_have_ended, 0, 0};
    EXPECT_EQ(
        new_sensor_question(ended, settings, now),
        (NewSensorQuestion{
            "Your sensor should have ended on May 16th, 2024 at 9:00 AM. Did you put on a new "
            "one?\n\nYes lets you enter when you put it on. If you haven't yet, choose No, and "
            "you won't be asked again about this sensor.",
            now}));

    // With no start saved, Dexcom's 30-minute warm-up gives 09:30 and changes the wording.
    Settings dexcom;
    dexcom.sensor = SensorKind::dexcom_g7;
    const NewSensorQuestion question = new_sensor_question(gap, dexcom, now);
    EXPECT_EQ(question.proposed_start, at(2024, 5, 16, 9, 30));
    EXPECT_NE(question.text.find("about 30 minutes before readings started again, because a new "
                                 "sensor warms up for about 30 minutes"),
              std::string::npos);
    EXPECT_TRUE(new_sensor_question(ended, dexcom, now)
                    .text.starts_with("Your sensor should have ended on . Did you"))
        << "no start saved: the end text is empty";
}

}  // namespace
}  // namespace tavelin::sensor
