/*
 * Tests how gaps between readings are found and explained. find_gaps turns a list of minute stamps
 * into gaps wherever neighbours are more than sixty minutes apart. explain_gap takes a gap list
 * and an index and returns one sentence, built from three things: a daylight saving jump inside
 * the gap, the current sensor kind's timing measured from the end of an earlier gap, and food log
 * mentions of "sensor" near the gap. The daylight shift, sensor kind, zone rule and food log are
 * set through fixture and module setters before each call, because explain_gap and
 * food_log_sensor_mentions read them rather than take them as arguments.
 */
#include "reports/gaps.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "reports/sensor_kinds.h"
#include "test_support/report_fixture.h"

namespace tavelin::gaps {
namespace {

// The fallback sentence. Like every explanation it starts with a space, and the other cases append
// it when the gap still needs it.
constexpr std::string_view general =
    " Gaps can have several causes, such as a sensor change, a sensor problem, or the phone "
    "being too far from the sensor.";

class Gaps : public test::ReportTest {
protected:
    // One gap, alone in its list, explained with these mentions.
    static std::string explain(Gap gap, const std::vector<SensorMention>& mentions = {},
                               std::string_view pronoun = "your") {
        // A one-gap list leaves index 0 with no earlier gap, so no sensor-timing clause can
        // appear.
        const std::vector<Gap> list{gap};
        return explain_gap(list, 0, mentions, pronoun);
    }

    // Expected daylight sentence. Shift and real arrive already worded, for example "an hour" and
    // "10 minutes".
    static std::string daylight(std::string_view shift, std::string_view real) {
        return " The clock went forward " + std::string(shift) +
               " for daylight saving time that night (going by this computer's time zone), so "
               "only about " +
               std::string(real) + " really passed between these readings.";
    }
};

TEST_F(Gaps, MoreThanSixtyMinutesApart) {
    // The readings are at 8:00, 9:00, 10:01 and 10:10. The 60-minute step is not a gap and the
    // 61-minute one is; the gap runs between the two readings on either side of it.
    const MinuteStamp eight = at(2024, 5, 1, 8, 0);
    const std::vector<MinuteStamp> times{eight, eight + 60, eight + 121, eight + 130};
    EXPECT_EQ(find_gaps(times), (std::vector<Gap>{{eight + 60, eight + 121}}));
    // Fewer than two stamps give no gaps, while two stamps 500 minutes apart give exactly one.
    EXPECT_TRUE(find_gaps(std::vector<MinuteStamp>{eight}).empty());
    EXPECT_TRUE(find_gaps(std::vector<MinuteStamp>{}).empty());
    const std::vector<MinuteStamp> two{eight, eight + 500};
    EXPECT_EQ(find_gaps(two), (std::vector<Gap>{{eight, eight + 500}}));
}

// A gap across the whole stamp range is long, not a wrapped short one that
// would start a walk over billions of years.
TEST_F(Gaps, AGapAcrossTheWholeRangeIsNotADaylightGap) {
    // A shift is set so each gap would be checked for a daylight jump if its span let it through.
    set_daylight_shift(60);
    // The stamps sit ten minutes in from each end, so lowest + 100 and highest - 100 stay in
    // range; the third gap spans nearly the whole type.
    const MinuteStamp lowest = std::numeric_limits<MinuteStamp>::min() + 10;
    const MinuteStamp highest = std::numeric_limits<MinuteStamp>::max() - 10;
    const std::vector<Gap> gaps{
        {lowest, lowest + 100}, {highest - 100, highest}, {lowest, highest}};
    for (size_t i = 0; i < gaps.size(); ++i) {
        // Each of the three gaps gets only the general sentence.
        EXPECT_EQ(explain_gap(gaps, i, {}, "your"), general) << i;
    }
}

TEST_F(Gaps, DaylightSaving) {
    // The clock goes forward at 2:00 on Sunday, March 10th, 2024.
    auto night = [&](int64_t hour, int64_t minute) { return at(2024, 3, 10, hour, minute); };
    struct Case {
        int32_t shift;
        Gap gap;
        std::string explanation;
    };
    // Real time is the clock span less the shift: 1:55 to 3:05 is 70 minutes, and less 60 that
    // leaves 10. When what is left is still over sixty minutes, as with 1:00 to 3:01 leaving 61,
    // the general sentence follows the daylight one. A change exactly at the gap's start or end is
    // not counted. Only spans under 1440 clock minutes are checked: 2:02 the day before to 2:01 is
    // 1439 minutes and leaves 22 hours 59, while 1440 and 1441 get only the general sentence.
    const Case cases[] = {
        {60, {night(1, 55), night(3, 5)}, daylight("an hour", "10 minutes")},
        {60, {night(1, 0), night(3, 0)}, daylight("an hour", "1 hour")},
        {60,
         {night(1, 0), night(3, 1)},
         daylight("an hour", "1 hour 1 minute") + std::string(general)},
        {60,
         {night(1, 0), night(5, 30)},
         daylight("an hour", "3 hours 30 minutes") + std::string(general)},
        {60, {night(1, 58), night(2, 59)}, daylight("an hour", "1 minute")},
        {60, {night(1, 59), night(2, 59)}, daylight("an hour", "0 minutes")},  // nothing left
        {60, {night(1, 59), night(3, 0)}, daylight("an hour", "1 minute")},
        {30, {night(1, 55), night(3, 5)}, daylight("30 minutes", "40 minutes")},
        {30,
         {night(1, 0), night(3, 0)},
         daylight("30 minutes", "1 hour 30 minutes") + std::string(general)},
        {60, {night(2, 0), night(3, 30)}, std::string(general)},  // the change at the start
        {60, {night(0, 30), night(2, 0)}, std::string(general)},  // the change at the end
        {60,
         {at(2024, 3, 9, 2, 2), night(2, 1)},
         daylight("an hour", "22 hours 59 minutes") + std::string(general)},
        {60, {at(2024, 3, 9, 2, 0), night(2, 1)}, std::string(general)},  // 1441 minutes
        {60, {at(2024, 3, 9, 3, 0), night(3, 0)}, std::string(general)},  // 1440 minutes
    };
    for (const Case& c : cases) {
        set_daylight_shift(c.shift);
        EXPECT_EQ(explain(c.gap), c.explanation)
            << timeutil::stamp_text(c.gap.start) << " to " << timeutil::stamp_text(c.gap.end);
    }
    // With no daylight shift set, the same 1:55 to 3:05 gap gets only the general sentence.
    set_daylight_shift(std::nullopt);
    EXPECT_EQ(explain({night(1, 55), night(3, 5)}), general) << "no daylight time";
}

TEST_F(Gaps, AChangeInTheNextYearCounts) {
    // A rule with the change on January 1st at 0:30 (day 1 of the month).
    platform::ZoneRule rule;
    rule.daylight_date = platform::RuleTime{2025, 1, 0, 1, 0, 30};
    rule.daylight_bias = -60;
    // The override returns the same rule for whatever int it is given.
    platform::overrides().zone_rule = [rule](int) { return rule; };
    // The gap starts in 2024 but the change falls on January 1st, 2025. Its 90 clock minutes less
    // the hour leave 30.
    EXPECT_EQ(explain({at(2024, 12, 31, 23, 50), at(2025, 1, 1, 1, 20)}),
              daylight("an hour", "30 minutes"));
}

TEST_F(Gaps, TheSensorTimingClausePerKind) {
    struct Case {
        SensorKind kind;
        int64_t after;  // minutes from the earlier gap's end to this gap's start
        int64_t days;   // named, or 0 for no clause
    };
    // Each window is measured from the earlier gap's end to this gap's start, both ends included.
    // libre15 runs from 20160 to 21660 minutes (14 days to 15 days 1 hour) and names 15 days;
    // libre14 runs 18720 to 20220 and names 14; dexcom_g7_15 runs 20160 to 22380 and names 15;
    // dexcom_g7 runs 12960 to 15180 and names 10. One minute outside either end gives the general
    // sentence.
    const Case cases[] = {
        {SensorKind::libre15, 20159, 0},       {SensorKind::libre15, 20160, 15},
        {SensorKind::libre15, 21660, 15},      {SensorKind::libre15, 21661, 0},
        {SensorKind::libre15, 21700, 0},       {SensorKind::libre14, 18719, 0},
        {SensorKind::libre14, 18720, 14},      {SensorKind::libre14, 20220, 14},
        {SensorKind::libre14, 20221, 0},       {SensorKind::dexcom_g7_15, 20159, 0},
        {SensorKind::dexcom_g7_15, 20160, 15}, {SensorKind::dexcom_g7_15, 22380, 15},
        {SensorKind::dexcom_g7_15, 22381, 0},  {SensorKind::dexcom_g7, 12959, 0},
        {SensorKind::dexcom_g7, 12960, 10},    {SensorKind::dexcom_g7, 15100, 10},
        {SensorKind::dexcom_g7, 15180, 10},    {SensorKind::dexcom_g7, 15181, 0},
    };
    // The earlier gap ends here, and the clause names this time as when readings started again.
    const MinuteStamp restart = at(2024, 5, 1, 9, 15);
    for (const Case& c : cases) {
        sensor::set_current_kind(c.kind);
        // The earlier gap is 90 minutes long and ends at restart; the second gap starts c.after
        // minutes later.
        const std::vector<Gap> list{{restart - 90, restart},
                                    {restart + c.after, restart + c.after + 120}};
        std::string expected(general);
        if (c.days != 0) {
            expected = " This could be a sensor change: it starts about " + std::to_string(c.days) +
                       " days after readings started again on May 1st, 2024 at 9:15 AM.";
        }
        EXPECT_EQ(explain_gap(list, 1, {}, "your"), expected)
            << sensor::kind_name(c.kind) << " " << c.after;
        // The first gap has nothing before it, so it gets no timing clause.
        EXPECT_EQ(explain_gap(list, 0, {}, "your"), general) << "nothing earlier";
        // An index past the end of the list yields the general sentence.
        EXPECT_EQ(explain_gap(list, 2, {}, "your"), general) << "a place outside the list";
    }
}

TEST_F(Gaps, TheNearerEarlierGapIsNamed) {
    const MinuteStamp start = at(2024, 6, 1, 12, 0);
    // The earlier gaps end 21600, 20200 and 4900 minutes before the last gap starts. The 4900 is
    // too short to qualify and is passed over. Both 20200 and 21600 fall in the 15-day window, and
    // the nearer one is named: it ends on May 18th at 11:20, which is June 1st at 12:00 less 14
    // days 40 minutes.
    const std::vector<Gap> list{{start - 21600 - 200, start - 21600},
                                {start - 20200 - 100, start - 20200},
                                {start - 5000, start - 4900},
                                {start, start + 90}};
    EXPECT_EQ(explain_gap(list, 3, {}, "the"),
              " This could be a sensor change: it starts about 15 days after readings started "
              "again on May 18th, 2024 at 11:20 AM.");
}

TEST_F(Gaps, FoodLogMentionsNearTheGap) {
    const Gap gap{at(2024, 6, 1, 10, 0), at(2024, 6, 1, 14, 0)};
    auto mention = [](MinuteStamp time, const char* word) { return SensorMention{time, word}; };
    struct Case {
        std::vector<SensorMention> mentions;
        std::string explanation;
    };
    // Mentions count up to 180 minutes before the start or after the end, but not at 181; mentions
    // inside the gap count too. Two times are joined with "and", and three or more take commas
    // before the final "and".
    const Case cases[] = {
        {{mention(gap.start - 180, "sensor")},
         " This could be a sensor change: your food log mentions \"sensor\" at 7:00 AM."},
        {{mention(gap.start - 181, "sensor"), mention(gap.end + 181, "sensor")},
         std::string(general)},
        {{mention(gap.end + 180, "sensors")},
         " This could be a sensor change: your food log mentions \"sensors\" at 5:00 PM."},
        {{mention(gap.start + 5, "sensors"), mention(gap.start + 70, "sensor")},
         " This could be a sensor change: your food log mentions \"sensor\" at 10:05 AM and "
         "11:10 AM."},
        {{mention(gap.start - 100, "sensors"), mention(gap.start + 10, "sensors"),
          mention(gap.end + 180, "sensors")},
         " This could be a sensor change: your food log mentions \"sensors\" at 8:20 AM, "
         "10:10 AM and 5:00 PM."},
    };
    for (const Case& c : cases) EXPECT_EQ(explain(gap, c.mentions), c.explanation);

    const Gap late{at(2024, 6, 1, 22, 0), at(2024, 6, 2, 2, 0)};
    // mention_time_texts only formats the times. A time on the gap's start day is shown bare, and
    // any other day gets its date, even for a gap that crosses midnight.
    EXPECT_EQ(
        mention_time_texts(std::vector<SensorMention>{mention(at(2024, 6, 1, 6, 0), "sensor"),
                                                      mention(at(2024, 6, 2, 7, 0), "sensor")},
                           late),
        (std::vector<std::string>{"6:00 AM", "June 2nd, 2024 at 7:00 AM"}));
    // The mention at 4:00 on June 2nd falls 120 minutes after the gap ends, but on a later day
    // than the gap's start, so its date is written.
    EXPECT_EQ(explain(late, {mention(at(2024, 6, 2, 4, 0), "sensor")}),
              " This could be a sensor change: your food log mentions \"sensor\" at June 2nd, "
              "2024 at 4:00 AM.")
        << "a mention on another day than the gap's start";
    // The pronoun replaces "your" before "food log".
    EXPECT_EQ(explain(gap, {mention(gap.start, "sensor")}, "the"),
              " This could be a sensor change: the food log mentions \"sensor\" at 10:00 AM.");
}

TEST_F(Gaps, TimingAndMentionsTogether) {
    const MinuteStamp restart = at(2024, 5, 1, 9, 15);
    // The second gap starts 20200 minutes (14 days 40 minutes) after readings started again,
    // inside the 15-day window. The mention at restart + 20250 lies inside the gap and is shown as
    // 10:45 AM with no date, being on the gap's start day. Both clauses share one sentence, joined
    // by ", and".
    const std::vector<Gap> list{{restart - 90, restart}, {restart + 20200, restart + 20300}};
    const std::vector<SensorMention> mentions{{restart + 20250, "sensor"}};
    EXPECT_EQ(explain_gap(list, 1, mentions, "your"),
              " This could be a sensor change: it starts about 15 days after readings started "
              "again on May 1st, 2024 at 9:15 AM, and your food log mentions \"sensor\" at "
              "10:45 AM.");
}

// The new-sensor detection reads "could be a sensor change" as a yes, so
// every explanation must hold that phrase, or be the general sentence, or
// be the daylight sentence alone.
TEST_F(Gaps, EveryExplanationIsOneOfThreeShapes) {
    // Sweeps gaps of 61 to 1500 minutes that start within five hours of the daylight night, with
    // and without a shift. The earlier gap ends 14400 minutes (10 days) before each one, inside
    // dexcom_g7's window but short of libre15's. The mention at 6:40 AM falls near some of the
    // gaps and not others.
    const MinuteStamp night = at(2024, 3, 10, 0, 0);
    const std::vector<SensorMention> mentions{{night + 400, "sensor"}};
    for (std::optional<int32_t> shift : {std::optional<int32_t>{}, std::optional<int32_t>{60}}) {
        set_daylight_shift(shift);
        for (SensorKind kind : {SensorKind::libre15, SensorKind::dexcom_g7}) {
            sensor::set_current_kind(kind);
            for (int64_t start = 0; start < 300; start += 13) {
                for (int64_t length : {61, 90, 150, 700, 1439, 1500}) {
                    const std::vector<Gap> list{{night + start - 15000, night + start - 14400},
                                                {night + start, night + start + length}};
                    const std::string text = explain_gap(list, 1, mentions, "your");
                    ASSERT_FALSE(text.empty());
                    // Every explanation begins with a space.
                    EXPECT_EQ(text[0], ' ');
                    const bool change = text.find(sensor_change_phrase) != std::string::npos;
                    const bool plain = text.ends_with(general);
                    // The daylight sentence with nothing appended.
                    const bool clock_alone = text.starts_with(" The clock went forward") &&
                                             text.ends_with("between these readings.");
                    EXPECT_TRUE(change || plain || clock_alone) << text;
                }
            }
        }
    }
}

TEST_F(Gaps, MentionsFromTheFoodLog) {
    // Each entry is a time-and-date line followed by text, with CRLF endings and blank lines
    // between entries; the entries are out of time order in the file.
    write_food_log(
        "9:00 AM 6/14/2024\r\nNew Sensor on, left arm\r\n\r\n"
        "10:00 AM 6/14/2024\r\nBiosensor article\r\n\r\n"
        "11:00 AM 6/14/2024\r\nTwo sensors arrived\r\n\r\n"
        "12:00 PM 6/14/2024\r\nLunch\r\n\r\n"
        "8:00 AM 6/13/2024\r\nsensor's patch, and sensors\r\n");
    // Only whole words count, whatever their case. "Biosensor" and "Lunch" give nothing, "New
    // Sensor" gives "sensor", and the entry holding both "sensor's" and "sensors" gives one
    // mention, "sensor". Results come back sorted by time, though the 6/13 entry is last in the
    // file.
    const std::vector<SensorMention> expected{{at(2024, 6, 13, 8, 0), "sensor"},
                                              {at(2024, 6, 14, 9, 0), "sensor"},
                                              {at(2024, 6, 14, 11, 0), "sensors"}};
    EXPECT_EQ(food_log_sensor_mentions(), expected);
}

TEST_F(Gaps, NoMentionsWhenTheLogCannotBeReadWithoutAsking) {
    // Without a food log there are no mentions.
    EXPECT_TRUE(food_log_sensor_mentions().empty()) << "no food log";
    // No number over 12: only the date-order question could settle these.
    write_food_log("9:00 AM 6/4/2024\r\nNew sensor\r\n\r\n10:00 AM 5/3/2024\r\nsensor again\r\n");
    // Both dates read either way round, so the whole log is skipped rather than guessed.
    EXPECT_TRUE(food_log_sensor_mentions().empty());
    // The explicit length keeps the embedded zero bytes, which a plain literal would cut off.
    write_food_log(
        std::string_view("\xFF\xFE"
                         "9\0:\0",
                         6));
    // Text that starts with a UTF-16 byte-order mark gives no mentions.
    EXPECT_TRUE(food_log_sensor_mentions().empty()) << "UTF-16";
}

}  // namespace
}  // namespace tavelin::gaps
