/*
 * Tracks the sensor the user wears, starting from the start they entered. end_time adds the
 * warm-up (or uses the first reading's time, once check_first_reading has set sensor_ready) and
 * then the wear, and grace_end_time adds the Dexcom grace; the status and reminder texts are built
 * from those two ends. set_start resets the per-sensor flags that later steps read: sensor_warned
 * for reminder, sensor_end_asked and sensor_readings_asked for detect_new_sensor, and
 * sensor_gap_asked for the gap search. detect_new_sensor picks one suspected change, either from
 * readings past the grace end or from the newest unasked gap whose explanation names a sensor
 * change, and new_sensor_question turns it into a question with a proposed start.
 */
#include "reports/sensor.h"

#include <algorithm>

#include "foundation/text_format.h"

namespace tavelin::sensor {

namespace {

// A new sensor's first reading follows a pause longer than this.
constexpr int64_t first_reading_pause = 44;
// The first reading is looked for this long after the start.
constexpr int64_t first_reading_window = 360;
// A first reading this close to the end of the warm-up keeps the usual count.
constexpr int64_t first_reading_tolerance = 5;

// Ends both the Sensor days left text and each reminder, naming the kind's own app.
std::string app_sentence(const KindTiming& timing) {
    return text::format(
        "The {} is the main place to check how long your sensor has left. This is only another "
        "way to see it, and it is only right if you enter each new sensor in Sensor days left.",
        timing.app);
}

}  // namespace

// Example: a 15-day Libre started at minute 1000 with no ready time ends at 1000 + 60 + 21600 =
// 22660. Once sensor_ready is set the warm-up is no longer added, so the end follows the first
// reading.
std::optional<MinuteStamp> end_time(const Settings& settings) {
    if (!settings.sensor_start) return std::nullopt;
    const KindTiming& kind = timing(settings.sensor);
    const MinuteStamp base = settings.sensor_ready.value_or(*settings.sensor_start + kind.warm_up);
    return base + kind.wear;
}

// For a Libre kind the grace is 0, so this equals end_time; for either Dexcom kind it is 720
// minutes later.
std::optional<MinuteStamp> grace_end_time(const Settings& settings) {
    std::optional<MinuteStamp> end = end_time(settings);
    if (!end) return std::nullopt;
    return *end + timing(settings.sensor).grace;
}

void set_start(Settings& settings, MinuteStamp start) {
    settings.sensor_start = start;
    settings.sensor_ready.reset();
    // Reminder levels run 1 to 3, and reminder only tells a level below sensor_warned, so 4 lets
    // all three be told again for the new sensor.
    settings.sensor_warned = 4;
    settings.sensor_end_asked = false;
    settings.sensor_readings_asked = false;
    const MinuteStamp warmed = start + timing(settings.sensor).warm_up;
    // The gap mark only moves forward: gaps already asked about stay skipped, and gaps ending
    // before this sensor warmed up join them. Example: a Dexcom G7 started at 5000 sets it to at
    // least 5030.
    if (!settings.sensor_gap_asked || *settings.sensor_gap_asked < warmed) {
        settings.sensor_gap_asked = warmed;
    }
}

std::optional<std::string> check_first_reading(Settings& settings,
                                               std::span<const MinuteStamp> times) {
    // Once sensor_ready is set this does nothing, so the first reading is settled once per sensor;
    // set_start clears sensor_ready for the next one.
    if (!settings.sensor_start || settings.sensor_ready || times.empty()) return std::nullopt;
    const MinuteStamp start = *settings.sensor_start;
    const MinuteStamp window_end = start + first_reading_window;
    std::optional<MinuteStamp> first;
    // When the oldest reading of all falls in the six hours after the start, there are no earlier
    // readings to show a pause, so it is taken as the first. Otherwise the first reading in the
    // window that follows a pause of more than 44 minutes is taken; readings that carry on without
    // such a pause are treated as the old sensor's.
    if (times.front() >= start && times.front() <= window_end) {
        first = times.front();
    } else {
        auto it = std::lower_bound(times.begin(), times.end(), start);
        for (; it != times.end() && *it <= window_end; ++it) {
            // lower_bound returns begin only when the oldest reading is at or after start, and
            // then it lies past the window, so the loop never runs; the begin check keeps the look
            // at the previous reading in range.
            if (it != times.begin() && *it - *(it - 1) > first_reading_pause) {
                first = *it;
                break;
            }
        }
    }
    if (!first) return std::nullopt;  // looked for again at the next import or Save

    const KindTiming& kind = timing(settings.sensor);
    // A first reading within 5 minutes of the expected warm-up end keeps that exact end and gives
    // no message. Example for a Libre started at 1000: a reading at 1063 is 3 off, so sensor_ready
    // becomes 1060; one at 1090 is 30 off, so sensor_ready becomes 1090 and the end moves to
    // 22690.
    const MinuteStamp expected = start + kind.warm_up;
    const int64_t off = *first > expected ? *first - expected : expected - *first;
    if (off > first_reading_tolerance) {
        settings.sensor_ready = *first;
        return text::format(
            "Your sensor's first reading was on {}, so that is when its warm-up ended. Its end has "
            "been moved to {}.",
            timeutil::format_date_time(*first), timeutil::format_date_time(*first + kind.wear));
    }
    settings.sensor_ready = expected;
    return std::nullopt;
}

std::string duration_words(int64_t minutes) {
    // Negative minutes read as zero.
    if (minutes < timeutil::minutes_per_day)
        return timeutil::format_duration(std::max<int64_t>(minutes, 0));
    // Example: 3180 minutes is 2 days with 300 left, giving "2 days and 5 hours"; 1500 gives "1
    // day and 1 hour", and 1470 gives only "1 day".
    const int64_t days = minutes / timeutil::minutes_per_day;
    const int64_t rest = minutes % timeutil::minutes_per_day;
    std::string day_text =
        text::format("{} {}", days, minutes < 2 * timeutil::minutes_per_day ? "day" : "days");
    if (rest < 60) return day_text;
    // Minutes are dropped: "2 days and 5 hours".
    return text::format("{} and {} {}", day_text, rest / 60, rest < 120 ? "hour" : "hours");
}

std::string grace_text(SensorKind kind, MinuteStamp end) {
    if (!is_dexcom(kind)) return {};
    // For either Dexcom kind the grace is 720 minutes, read here as 12 hours.
    return text::format(" Dexcom gives {} more hours to change it, until {}.",
                        timing(kind).grace / 60,
                        timeutil::format_date_time(end + timing(kind).grace));
}

std::string days_count_text(const Settings& settings) {
    const KindTiming& kind = timing(settings.sensor);
    if (!settings.sensor_ready) {
        return text::format(
            "Its days count from when its {} warm-up ends, so the program adds {}. After your next "
            "import, this is checked against the sensor's first reading.",
            kind.warm_up_adjective, kind.warm_up_words);
    }
    // check_first_reading snaps a first reading within 5 minutes of the warm-up end onto that end,
    // so equality here means the sensor began reading on time; any other ready time is told as the
    // first reading's time.
    if (settings.sensor_start && *settings.sensor_ready == *settings.sensor_start + kind.warm_up) {
        return text::format(
            "Its first reading came at the end of its {} warm-up, so its days count from {}.",
            kind.warm_up_adjective, timeutil::format_date_time(*settings.sensor_ready));
    }
    return text::format("Its first reading was on {}, and its days count from then.",
                        timeutil::format_date_time(*settings.sensor_ready));
}

std::string status_text(const Settings& settings, MinuteStamp now) {
    const KindTiming& kind = timing(settings.sensor);
    std::string status;
    if (!settings.sensor_start) {
        status =
            "No sensor date has been saved yet. Enter the date and time you put on your sensor "
            "below, then press Save.";
    } else {
        const MinuteStamp start = *settings.sensor_start;
        // Both ends exist whenever sensor_start is set. For a Libre kind the two ends are equal,
        // so the grace branch is never taken and the text goes straight from counting down to
        // ended.
        const MinuteStamp end = *end_time(settings);
        const MinuteStamp grace_end = *grace_end_time(settings);
        if (now < end) {
            status = text::format(
                "Your sensor ends on {}: {} from now.{} It was put on {}. {} If you put on a new "
                "one, enter the date and time below, then press Save.",
                timeutil::format_date_time(end), duration_words(end - now),
                grace_text(settings.sensor, end), timeutil::format_date_time(start),
                days_count_text(settings));
        } else if (now < grace_end) {
            status = text::format(
                "Your sensor's time was up on {}, and its grace period ends on {}: {} from now. It "
                "was put on {}. {} If you put on a new one, enter the date and time below, then "
                "press Save.",
                timeutil::format_date_time(end), timeutil::format_date_time(grace_end),
                duration_words(grace_end - now), timeutil::format_date_time(start),
                days_count_text(settings));
        } else {
            status = text::format(
                "Your last sensor was put on {} and ended on {}. {} If you have put on a new one, "
                "enter the date and time below, then press Save.",
                timeutil::format_date_time(start), timeutil::format_date_time(end),
                days_count_text(settings));
        }
    }
    // The status, the entry advice, the kind's length name and the app sentence each sit on their
    // own line.
    return text::format(
        "{}\nEnter the date and time you put the sensor on and started it in the {}, not when the "
        "{} warm-up ended. The program adds the warm-up itself.\nSensor length in Settings: "
        "{}.\n{}",
        status, kind.app, kind.warm_up_adjective, kind.name, app_sentence(kind));
}

std::optional<Reminder> reminder(const Settings& settings, MinuteStamp now) {
    std::optional<MinuteStamp> end = end_time(settings);
    if (!end) return std::nullopt;
    const int64_t left = *end - now;
    // Only the last three days before the end give a reminder; at or past the end none is given.
    if (left <= 0 || left > 3 * timeutil::minutes_per_day) return std::nullopt;
    // The level is the days left, rounded up: 1500 minutes left give (1500 + 1439) / 1440 = 2, and
    // exactly 1440 give 1.
    const int64_t level = (left + timeutil::minutes_per_day - 1) / timeutil::minutes_per_day;
    // Each level is told once per sensor; one skipped while the program was
    // closed is not told later.
    if (level >= settings.sensor_warned) return std::nullopt;
    return Reminder{
        level, text::format("Your sensor ends in {}, on {}.{}\n\n{}", duration_words(left),
                            timeutil::format_date_time(*end), grace_text(settings.sensor, *end),
                            app_sentence(timing(settings.sensor)))};
}

GapSearch start_gap_search(const Settings& settings, std::span<const MinuteStamp> times,
                           std::span<const gaps::SensorMention> mentions, MinuteStamp now) {
    GapSearch search;
    // The gaps are kept in the search, so each next_change_gap call resumes where the previous one
    // stopped, walking from the last gap back toward the first.
    search.gaps = gaps::find_gaps(times);
    search.remaining = search.gaps.size();
    search.mentions = mentions;
    // Gaps that ended more than 16 days before now are not asked about.
    search.oldest_end = now - gap_question_reach;
    search.skip_through = settings.sensor_gap_asked;
    if (settings.sensor_start) {
        // The new sensor's own start-up gap is not a change.
        const int64_t own_gap = settings.sensor == SensorKind::dexcom_g7 ? 60 : 120;
        const MinuteStamp own_end = *settings.sensor_start + own_gap;
        if (!search.skip_through || *search.skip_through < own_end) search.skip_through = own_end;
    }
    return search;
}

std::optional<gaps::Gap> next_change_gap(GapSearch& search) {
    while (search.remaining > 0) {
        // Decrementing before looking means each gap is looked at once across all calls, even when
        // the caller stops after a hit.
        const size_t index = --search.remaining;
        const gaps::Gap& gap = search.gaps[index];
        // The first gap ending at or before oldest_end ends the whole search, and remaining is
        // zeroed so later calls also return none; this relies on the gaps before it ending no
        // later.
        if (gap.end <= search.oldest_end) {
            search.remaining = 0;
            return std::nullopt;
        }
        // A skipped gap, unlike a too-old one, passes over only that gap and the walk goes on.
        if (search.skip_through && gap.end <= *search.skip_through) continue;
        const std::string explanation =
            gaps::explain_gap(search.gaps, index, search.mentions, "your");
        // A gap counts as a change only when its spoken explanation contains the sensor change
        // phrase, so this follows whatever explain_gap decides.
        if (explanation.find(gaps::sensor_change_phrase) != std::string::npos) return gap;
    }
    return std::nullopt;
}

std::optional<SensorChange> detect_new_sensor(const Settings& settings,
                                              std::span<const MinuteStamp> times,
                                              std::span<const gaps::SensorMention> mentions,
                                              MinuteStamp now) {
    std::optional<MinuteStamp> grace_end = grace_end_time(settings);
    // Past the grace end the gaps are not searched; only the readings after the end and the end
    // itself can be asked about. With no start, grace_end is none, so the gap search runs.
    if (grace_end && now >= *grace_end) {
        if (!settings.sensor_readings_asked) {
            const MinuteStamp end = *end_time(settings);
            const int64_t warm_up = timing(settings.sensor).warm_up;
            // Starting at 1 gives each reading a previous one. The first reading after the end
            // that follows a pause longer than the warm-up is taken as a new sensor's first
            // reading.
            for (size_t i = 1; i < times.size(); ++i) {
                if (times[i] > end && times[i] - times[i - 1] > warm_up) {
                    return SensorChange{ChangeKind::readings_after_end, times[i], 0};
                }
            }
        }
        // The readings question comes first, then the end question, each only while its own flag
        // is unset.
        if (!settings.sensor_end_asked) return SensorChange{ChangeKind::should_have_ended, 0, 0};
        return std::nullopt;
    }
    GapSearch search = start_gap_search(settings, times, mentions, now);
    if (std::optional<gaps::Gap> gap = next_change_gap(search)) {
        return SensorChange{ChangeKind::gap, gap->start, gap->end};
    }
    return std::nullopt;
}

NewSensorQuestion new_sensor_question(const SensorChange& change, const Settings& settings,
                                      MinuteStamp now) {
    const KindTiming& kind = timing(settings.sensor);
    std::optional<MinuteStamp> end = end_time(settings);
    // With no saved start the end text is empty.
    const std::string end_text = end ? timeutil::format_date_time(*end) : std::string();
    switch (change.kind) {
        case ChangeKind::gap:
            // The proposed start is the gap's end minus the warm-up; for a Dexcom G7, a gap ending
            // at 9000 proposes 8970.
            return NewSensorQuestion{
                text::format(
                    "There is a gap in your readings from {} to {}, which could be a sensor "
                    "change. "
                    "Did you put on a new sensor then?\n\nYes lets you enter when you put it on. "
                    "It "
                    "will start on about {} before readings started again, because a new sensor "
                    "warms up for about {}, and you can change it.",
                    timeutil::format_date_time(change.start),
                    timeutil::format_date_time(change.end), kind.warm_up_words, kind.warm_up_words),
                change.end - kind.warm_up};
        case ChangeKind::readings_after_end:
            // The proposed start is the warm-up before the first reading found after the end.
            return NewSensorQuestion{
                text::format(
                    "Your last sensor ended on {}, but there are readings from after that, "
                    "starting "
                    "on {}. So you may have put on a new sensor. Did you?\n\nYes lets you enter "
                    "when "
                    "you put it on. It will start on about {} before those readings, because a new "
                    "sensor warms up for about {}, and you can change it.",
                    end_text, timeutil::format_date_time(change.start), kind.warm_up_words,
                    kind.warm_up_words),
                change.start - kind.warm_up};
        case ChangeKind::should_have_ended:
            break;
    }
    // For should_have_ended there is no reading to go by, so the proposed start is now.
    return NewSensorQuestion{
        text::format(
            "Your sensor should have ended on {}. Did you put on a new one?\n\nYes lets you "
            "enter when you put it on. If you haven't yet, choose No, and you won't be "
            "asked again about this sensor.",
            end_text),
        now};
}

}  // namespace tavelin::sensor
