/*
 * Builds the text of four summaries from the stored readings: what one import added, the warning
 * that the newest sensor reading is old, Compare for two stretches of days, and patterns by
 * six-hour period of the day. Each summary narrows a list of TimeValueKind, first by day with
 * report::in_days and then by kind with sensor_readings or automatic_readings. all_pairs then
 * drops the kind, and the stats and doctor helpers turn the pairs into averages, range shares and
 * lows. Averages, highest and lowest use every kind, time in range skips finger sticks, and lows
 * come only from the sensor's automatic readings.
 */
#include "reports/insights.h"

#include <algorithm>
#include <limits>
#include <string_view>
#include <tuple>

#include "foundation/text_format.h"
#include "foundation/units.h"
#include "reports/reading_stats.h"
#include "reports/report.h"
#include "reports/sensor_kinds.h"
#include "reports/stats.h"

namespace tavelin::insights {

namespace {

using stats::WideSum;
using store::TimeValue;
using store::TimeValueKind;

// One six-hour part of the day: name heads a line, phrase goes inside running sentences, and
// start_hour is where the period begins.
struct Period {
    std::string_view name;
    std::string_view phrase;
    int64_t start_hour;
};

// period_of indexes this array, so the order must follow the start hours 0, 6, 12 and 18 in steps
// of six. period_hours_text reads its start hour from here.
constexpr std::array<Period, period_count> periods{{
    {"Overnight", "overnight", 0},
    {"Morning", "in the morning", 6},
    {"Afternoon", "in the afternoon", 12},
    {"Evening", "in the evening", 18},
}};

// A period is 360 minutes, so the minute of the day divided by 360 gives 0 to 3. For example,
// 13:30 is minute 810, and 810 / 360 = 2, the afternoon.
size_t period_of(MinuteStamp time) {
    return static_cast<size_t>(timeutil::minute_of_day(time) / 360);
}

// The sensor's own kinds: plain, High and Low. Scans and finger sticks are not among them, so lows
// are found from these readings only.
bool is_automatic(ReadingKind kind) {
    return kind == ReadingKind::automatic || kind == ReadingKind::automatic_high ||
           kind == ReadingKind::automatic_low;
}

// Keeps every reading in the given order, finger sticks too, and drops only the kind.
std::vector<TimeValue> all_pairs(std::span<const TimeValueKind> readings) {
    std::vector<TimeValue> pairs;
    pairs.reserve(readings.size());
    for (const TimeValueKind& reading : readings) {
        pairs.push_back(TimeValue{reading.time, reading.glucose});
    }
    return pairs;
}

// The low threshold is fixed, whatever the target range: "70" or "3.9".
std::string threshold_text() {
    return units::format_glucose(doctor::low_threshold);
}

std::string lows_text(uint64_t count) {
    return report::count_noun(count, "low", "lows");
}

// Counts of readings below, inside and above the target range. count is the total, so below +
// within + above equals count.
struct RangeShares {
    uint64_t count = 0;
    uint64_t below = 0;
    uint64_t within = 0;
    uint64_t above = 0;
};

// Both bounds count as within. With 70 to 180, a reading of 70 or 180 is within, 69 is below and
// 181 is above.
RangeShares range_shares(std::span<const TimeValue> pairs) {
    const units::TargetRange range = units::target_range();
    RangeShares shares;
    shares.count = pairs.size();
    for (const TimeValue& pair : pairs) {
        if (pair.glucose < range.low) {
            ++shares.below;
        } else if (pair.glucose > range.high) {
            ++shares.above;
        } else {
            ++shares.within;
        }
    }
    return shares;
}

std::string percent_text(uint64_t part, uint64_t whole) {
    return text::format("{}%", stats::percent(part, whole));
}

// Gives "reading on date and time"; used for Compare's highest and lowest lines.
std::string value_on(const ReadingsStore& store, const TimeValue& pair) {
    return text::format("{} on {}", store::glucose_text(store, pair.time, pair.glucose),
                        timeutil::format_date_time(pair.time));
}

}  // namespace

std::string date_range_text(int64_t first_day, int64_t last_day) {
    // A one-day stretch gives a single date instead of "D to D".
    if (first_day == last_day) return timeutil::format_date(first_day);
    return text::format("{} to {}", timeutil::format_date(first_day),
                        timeutil::format_date(last_day));
}

std::string target_range_text() {
    const units::TargetRange range = units::target_range();
    return text::format("{} to {}", units::format_glucose(range.low),
                        units::format_glucose(range.high));
}

// The direction comes from the numbers, not the texts. So "9%" against "10%" reads as down, even
// though the strings would sort the other way. Equal numbers drop the earlier text.
std::string change_text(const std::string& current, const std::string& earlier,
                        double current_number, double earlier_number) {
    if (current_number > earlier_number) return text::format("{}, up from {}", current, earlier);
    if (current_number < earlier_number) return text::format("{}, down from {}", current, earlier);
    return text::format("{}, the same as before", current);
}

// Both stretches are n days long and meet without overlap. With n = 7 and today as day 100, the
// current stretch is days 94 to 100 and the earlier one 87 to 93.
Stretches stretches(uint64_t days, MinuteStamp now) {
    const int64_t today = timeutil::day_of(now);
    const int64_t n = static_cast<int64_t>(days);
    return Stretches{today - n + 1, today, today - 2 * n + 1, today - n};
}

// Everything except finger sticks is kept, so scans count toward time in range.
std::vector<TimeValue> sensor_readings(std::span<const TimeValueKind> readings) {
    std::vector<TimeValue> pairs;
    for (const TimeValueKind& reading : readings) {
        if (reading.kind != ReadingKind::finger_stick) {
            pairs.push_back(TimeValue{reading.time, reading.glucose});
        }
    }
    return pairs;
}

std::vector<TimeValue> automatic_readings(std::span<const TimeValueKind> readings) {
    std::vector<TimeValue> pairs;
    for (const TimeValueKind& reading : readings) {
        if (is_automatic(reading.kind)) pairs.push_back(TimeValue{reading.time, reading.glucose});
    }
    return pairs;
}

std::string since_last_import(const ReadingsStore& store, const ReadingSet& imported) {
    std::vector<TimeValueKind> readings = store::collect_time_value_kinds(imported);
    // An empty import gives an empty string, which tells the caller there is nothing to say.
    if (readings.empty()) return {};
    // Sorting on time, then glucose, then kind puts readings with equal times in a fixed order.
    // front and back are then the earliest and latest readings, and the walk for the lowest
    // reading below can rely on time order.
    std::stable_sort(
        readings.begin(), readings.end(), [](const TimeValueKind& a, const TimeValueKind& b) {
            return std::tuple(a.time, a.glucose, a.kind) < std::tuple(b.time, b.glucose, b.kind);
        });
    std::string out = text::format("Since your last import: from {} to {}.\n",
                                   timeutil::format_date_time(readings.front().time),
                                   timeutil::format_date_time(readings.back().time));

    // The average covers every kind, finger sticks included. Time in range uses sensor readings
    // only, and its sentence is left out when there are none.
    const std::vector<TimeValue> pairs = all_pairs(readings);
    out += text::format("Average {}.", units::format_glucose(stats::average_glucose(pairs)));
    const std::vector<TimeValue> sensor = sensor_readings(readings);
    if (!sensor.empty()) {
        out += text::format(" Time in your target range, {}: {}.", target_range_text(),
                            percent_text(range_shares(sensor).within, sensor.size()));
    }
    out += "\n";

    const std::vector<TimeValue> automatic = automatic_readings(readings);
    const std::vector<doctor::Low> lows = doctor::find_lows(automatic);
    if (lows.empty()) {
        out += text::format("No lows (under {} for at least 15 minutes).\n", threshold_text());
    } else {
        // A low's length is its end minus its start in minutes, and the longest of these is
        // reported.
        int64_t longest = 0;
        for (const doctor::Low& low : lows) longest = std::max(longest, low.end - low.start);
        out += text::format("{} (under {} for at least 15 minutes), the longest {}",
                            lows_text(lows.size()), threshold_text(),
                            timeutil::format_duration(longest));
        // Both lists are in time order: one walk finds the lowest reading
        // from a low's start up to (not including) its end.
        std::optional<TimeValue> lowest;
        // low_index moves to the first low whose end is after the reading's time. Once every low
        // has ended, no later reading can fall inside one, so the walk stops. Example: for lows
        // [10,40) and [100,130) and readings at 20, 45 and 105, reading 20 is in the first low, 45
        // is skipped because it comes before the second, and 105 is in the second.
        size_t low_index = 0;
        for (const TimeValue& pair : automatic) {
            while (low_index < lows.size() && lows[low_index].end <= pair.time) ++low_index;
            if (low_index == lows.size()) break;
            if (pair.time < lows[low_index].start) continue;
            if (!lowest || pair.glucose < lowest->glucose) lowest = pair;
        }
        // lowest stays empty when no automatic reading falls inside a low, and then the phrase is
        // left out.
        if (lowest) {
            out += text::format(", the lowest {}",
                                store::glucose_text(store, lowest->time, lowest->glucose));
        }
        out += ".\n";
    }

    // readings is not empty at this point, so pairs has a first highest and the dereference has a
    // value.
    const TimeValue highest = *stats::first_highest(pairs);
    out += text::format("Highest reading {}, on {}.\n",
                        store::glucose_text(store, highest.time, highest.glucose),
                        timeutil::format_date_time(highest.time));
    return out;
}

std::optional<std::string> newest_reading_warning(const ReadingsStore& store, MinuteStamp now,
                                                  SensorKind kind) {
    // Finger sticks are skipped, so a recent finger stick does not hide an old sensor feed. A
    // store without sensor readings leaves newest empty and gives no warning.
    std::optional<MinuteStamp> newest;
    for (const ReadingRef reading : store) {
        if (reading.kind == ReadingKind::finger_stick) continue;
        if (!newest || reading.time > *newest) newest = reading.time;
    }
    if (!newest) return std::nullopt;
    // The subtraction is done in the wide type, so now minus newest cannot overflow when the
    // stamps lie far apart in int64. A newest time after now gives a negative age, which means no
    // warning.
    const WideSum age = static_cast<WideSum>(now) - *newest;
    // 4320 minutes is 72 hours, the three days of the start-up rule.
    if (age < 4320) return std::nullopt;
    // The age is capped at the int64 maximum before it goes to ago_text, which takes int64.
    const int64_t minutes = age > std::numeric_limits<int64_t>::max()
                                ? std::numeric_limits<int64_t>::max()
                                : static_cast<int64_t>(age);
    const bool dexcom = sensor::is_dexcom(kind);
    std::string warning = text::format(
        "Your newest reading is from {}, {}. To see your latest readings, download a new file "
        "from the {} website and press Import data (Alt+I).",
        timeutil::format_date_time(*newest), report::ago_text(minutes),
        dexcom ? "Dexcom Clarity" : "LibreView");
    // Only the LibreView text gets the tip about checking in the app first.
    if (!dexcom) {
        warning +=
            "\n\nTip: open the Libre app and check your sugar first, then download the file right "
            "away. LibreView only gets your newest readings after you check in the app.";
    }
    return warning;
}

std::string compare(const ReadingsStore& store, int64_t current_first, int64_t current_last,
                    int64_t earlier_first, int64_t earlier_last) {
    // in_days returns views into readings, and this local lives to the end of the function, so the
    // spans stay valid.
    const std::vector<TimeValueKind> readings = store::time_value_kinds(store);
    const std::span<const TimeValueKind> current =
        report::in_days<TimeValueKind>(readings, current_first, current_last);
    const std::span<const TimeValueKind> earlier =
        report::in_days<TimeValueKind>(readings, earlier_first, earlier_last);
    const std::string current_dates = date_range_text(current_first, current_last);
    const std::string earlier_dates = date_range_text(earlier_first, earlier_last);
    std::string out = text::format("Comparing {} with the stretch before it, {}.\n", current_dates,
                                   earlier_dates);
    // Each of the three empty cases ends the text early with a sentence that names the stretch
    // without readings. Every later step can therefore assume both stretches have readings.
    if (current.empty() && earlier.empty()) {
        return out +
               "There are no readings from either stretch, so there is nothing to compare. "
               "Import a newer file, or choose other dates.\n";
    }
    if (current.empty()) {
        return out + text::format(
                         "There are no readings from {}, so there is nothing to compare. Import "
                         "a newer file, or choose other dates.\n",
                         current_dates);
    }
    if (earlier.empty()) {
        return out + text::format(
                         "There are no readings from {}, so there is nothing to compare with. "
                         "Choose other dates.\n",
                         earlier_dates);
    }

    const std::vector<TimeValue> now_pairs = all_pairs(current);
    const std::vector<TimeValue> before_pairs = all_pairs(earlier);
    // distinct_days counts the calendar days that hold at least one reading, not the length of the
    // stretch.
    const uint64_t now_days = doctor::distinct_days(now_pairs);
    const uint64_t before_days = doctor::distinct_days(before_pairs);
    out += text::format("Days with readings: {}, and {} before.\n", now_days, before_days);

    const int64_t now_average = stats::average_glucose(now_pairs);
    const int64_t before_average = stats::average_glucose(before_pairs);
    out += text::format(
        "Average: {}.\n",
        change_text(units::format_glucose(now_average), units::format_glucose(before_average),
                    static_cast<double>(now_average), static_cast<double>(before_average)));

    const std::vector<TimeValue> now_sensor = sensor_readings(current);
    const std::vector<TimeValue> before_sensor = sensor_readings(earlier);
    // Range shares need sensor readings on both sides. When either stretch has only finger sticks,
    // the line is left out.
    if (!now_sensor.empty() && !before_sensor.empty()) {
        const RangeShares a = range_shares(now_sensor);
        const RangeShares b = range_shares(before_sensor);
        // Each share is a percent of its own stretch's count, so stretches of different sizes
        // compare as rates. For example, 60 of 100 against 45 of 90 gives "60%, up from 50%".
        auto share_change = [&](uint64_t now_part, uint64_t before_part) {
            const uint64_t now_share = stats::percent(now_part, a.count);
            const uint64_t before_share = stats::percent(before_part, b.count);
            return change_text(text::format("{}%", now_share), text::format("{}%", before_share),
                               static_cast<double>(now_share), static_cast<double>(before_share));
        };
        out += text::format("Time in your target range, {}: {}. Below it: {}. Above it: {}.\n",
                            target_range_text(), share_change(a.within, b.within),
                            share_change(a.below, b.below), share_change(a.above, b.above));
    }

    // Lows are counted from automatic readings only, as in since_last_import.
    const uint64_t now_lows = doctor::find_lows(automatic_readings(current)).size();
    const uint64_t before_lows = doctor::find_lows(automatic_readings(earlier)).size();
    out +=
        text::format("Lows (under {} for at least 15 minutes): {}.\n", threshold_text(),
                     change_text(text::format("{}", now_lows), text::format("{}", before_lows),
                                 static_cast<double>(now_lows), static_cast<double>(before_lows)));

    // Both pair lists have readings after the early returns, so first_highest and first_lowest
    // have values to dereference.
    out += text::format("Highest: {}. Before: {}.\n",
                        value_on(store, *stats::first_highest(now_pairs)),
                        value_on(store, *stats::first_highest(before_pairs)));
    out +=
        text::format("Lowest: {}. Before: {}.\n", value_on(store, *stats::first_lowest(now_pairs)),
                     value_on(store, *stats::first_lowest(before_pairs)));
    // The note appears when one stretch has fewer than half as many days with readings as the
    // other. For example, 3 days against 7 gives 6 < 7 and the note; 4 against 7 gives 8 and no
    // note.
    if (2 * now_days < before_days || 2 * before_days < now_days) {
        out +=
            "One stretch has far fewer days with readings than the other, so the comparison "
            "may not be fair.\n";
    }
    return out;
}

std::string period_hours_text(size_t period) {
    const int64_t start = periods[period].start_hour;
    // The end hour wraps with % 24, so the evening period starting at 18 ends at hour 0.
    return text::format("{} to {}", report::hour_label(start),
                        report::hour_label((start + 6) % 24));
}

std::array<std::optional<int64_t>, period_count> period_averages(
    std::span<const TimeValueKind> readings) {
    // Sums run in WideSum, so long runs of readings cannot overflow. A period with no readings
    // stays empty instead of showing zero.
    std::array<WideSum, period_count> sums{};
    std::array<uint64_t, period_count> counts{};
    for (const TimeValueKind& reading : readings) {
        const size_t period = period_of(reading.time);
        sums[period] += reading.glucose;
        ++counts[period];
    }
    std::array<std::optional<int64_t>, period_count> averages;
    for (size_t period = 0; period < period_count; ++period) {
        if (counts[period] > 0)
            averages[period] = stats::rounded_average(sums[period], counts[period]);
    }
    return averages;
}

std::vector<std::string> lows_by_period_phrases(
    const std::array<uint64_t, period_count>& low_counts) {
    std::vector<std::string> phrases;
    // Periods without lows are skipped, and the rest keep the order overnight, morning, afternoon,
    // evening.
    for (size_t period = 0; period < period_count; ++period) {
        if (low_counts[period] > 0) {
            phrases.push_back(text::format("{} {}", low_counts[period], periods[period].phrase));
        }
    }
    return phrases;
}

std::string patterns_by_time_of_day(const ReadingsStore& store, int64_t days, MinuteStamp now) {
    const int64_t today = timeutil::day_of(now);
    // The window is the last days days, today included. With days = 14 and today as day 100, it
    // covers days 87 to 100.
    const int64_t first = today - days + 1;
    const std::vector<TimeValueKind> all = store::time_value_kinds(store);
    const std::span<const TimeValueKind> kept = report::in_days<TimeValueKind>(all, first, today);
    const std::string dates = date_range_text(first, today);
    if (kept.empty()) {
        return text::format(
            "There are no readings from the last {} days, {}. Import a newer file to see your "
            "patterns.\n",
            days, dates);
    }
    const std::vector<TimeValue> pairs = all_pairs(kept);
    std::string out = text::format("The last {} days, {}: {} on {}.\n", days, dates,
                                   report::count_noun(kept.size(), "reading", "readings"),
                                   report::count_noun(doctor::distinct_days(pairs), "day", "days"));

    std::array<uint64_t, period_count> low_counts{};
    // A low is counted in the period where it starts, even when it runs on into the next period.
    for (const doctor::Low& low : doctor::find_lows(automatic_readings(kept))) {
        ++low_counts[period_of(low.start)];
    }
    const auto averages = period_averages(kept);

    // On ties, >= moves highest to the later of two equal periods and < keeps lowest at the
    // earlier one. When all averages are equal, both still point at the same value, and the "about
    // the same" sentence is chosen.
    std::optional<size_t> highest;
    std::optional<size_t> lowest;
    size_t with_average = 0;
    for (size_t period = 0; period < period_count; ++period) {
        if (!averages[period]) continue;
        ++with_average;
        if (!highest || *averages[period] >= *averages[*highest]) highest = period;
        if (!lowest || *averages[period] < *averages[*lowest]) lowest = period;
    }
    // A single period with readings has nothing to compare against, so this line needs at least
    // two.
    if (with_average >= 2) {
        const int64_t high_average = *averages[*highest];
        const int64_t low_average = *averages[*lowest];
        if (high_average == low_average) {
            out += text::format("Your sugar was about the same on average all day (average {}).\n",
                                units::format_glucose(high_average));
        } else {
            out += text::format(
                "Your sugar was highest on average {}, {} (average {}), and lowest {}, {} "
                "(average {}).\n",
                periods[*highest].phrase, period_hours_text(*highest),
                units::format_glucose(high_average), periods[*lowest].phrase,
                period_hours_text(*lowest), units::format_glucose(low_average));
        }
    }

    uint64_t total_lows = 0;
    uint64_t most = 0;
    for (const uint64_t count : low_counts) {
        total_lows += count;
        most = std::max(most, count);
    }
    // There are four wordings: no lows, a single low named by its period, one period with the most
    // lows, or a list of every period with lows when two or more periods tie for the most. For
    // example, counts {2, 0, 1, 0} give "Most lows were overnight: 2 of 3". Counts {1, 1, 0, 0}
    // give "2 lows: 1 overnight, 1 in the morning."
    if (total_lows == 0) {
        out += text::format("No lows (under {} for at least 15 minutes).\n", threshold_text());
    } else if (total_lows == 1) {
        // With one low in total, exactly one period holds the count 1, so find cannot reach the
        // end.
        const size_t period = static_cast<size_t>(
            std::find(low_counts.begin(), low_counts.end(), uint64_t{1}) - low_counts.begin());
        out += text::format("There was 1 low, {}.\n", periods[period].phrase);
    } else if (std::count(low_counts.begin(), low_counts.end(), most) == 1) {
        const size_t period = static_cast<size_t>(
            std::find(low_counts.begin(), low_counts.end(), most) - low_counts.begin());
        out += text::format("Most lows were {}: {} of {}.\n", periods[period].phrase, most,
                            total_lows);
    } else {
        std::string phrases;
        for (const std::string& phrase : lows_by_period_phrases(low_counts)) {
            if (!phrases.empty()) phrases += ", ";
            phrases += phrase;
        }
        out += text::format("{}: {}.\n", lows_text(total_lows), phrases);
    }
    out += "\n";

    // Every period gets a line, in order. The average counts every kind, but the in-range share
    // counts only this period's readings that are not finger sticks. The lows count is printed
    // even when it is zero.
    for (size_t period = 0; period < period_count; ++period) {
        const std::string heading =
            text::format("{}, {}", periods[period].name, period_hours_text(period));
        if (!averages[period]) {
            out += text::format("{}: no readings.\n", heading);
            continue;
        }
        out += text::format("{}: average {}", heading, units::format_glucose(*averages[period]));
        std::vector<TimeValue> sensor;
        for (const TimeValueKind& reading : kept) {
            if (reading.kind != ReadingKind::finger_stick && period_of(reading.time) == period) {
                sensor.push_back(TimeValue{reading.time, reading.glucose});
            }
        }
        // A period with only finger sticks has an average but no in-range share, so that phrase is
        // left out.
        if (!sensor.empty()) {
            out += text::format(", in range {}",
                                percent_text(range_shares(sensor).within, sensor.size()));
        }
        out += text::format(", {}.\n", lows_text(low_counts[period]));
    }
    out += text::format(
        "In range means in your target range, {}. Lows are under {} for at least 15 minutes.\n",
        target_range_text(), threshold_text());
    return out;
}

}  // namespace tavelin::insights
