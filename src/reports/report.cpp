/*
 * Builds the plain-text answers for the latest reading, one day, a week, the last reading at or
 * beyond a typed number, and the estimated A1C. Each of these five reports takes the store's
 * readings and relies on them being in time order. When there are none it returns a prompt to
 * import a file; otherwise it appends lines to one string. Differences between stamps are taken in
 * WideSum and held at the ends of int64 by saturate. Output follows the current unit, target range
 * and 12- or 24-hour setting, and find_reading first turns its number into a mg/dL limit through
 * search_limit.
 */
#include "reports/report.h"

#include <cmath>
#include <limits>
#include <vector>

#include "foundation/numbers.h"
#include "foundation/text_format.h"
#include "foundation/units.h"
#include "reports/gaps.h"
#include "reports/insights.h"
#include "reports/reading_stats.h"
#include "reports/sensor_kinds.h"
#include "reports/stats.h"

namespace tavelin::report {

namespace {

using stats::WideSum;
using store::TimeValue;
using store::TimeValueKind;

constexpr int64_t max64 = std::numeric_limits<int64_t>::max();
constexpr int64_t min64 = std::numeric_limits<int64_t>::min();

// A wide difference held at the ends of int64 for the texts that take one.
int64_t saturate(WideSum value) {
    // A value beyond either end becomes that end, so max64 + 1 gives max64.
    if (value > max64) return max64;
    if (value < min64) return min64;
    return static_cast<int64_t>(value);
}

// Stamps come from the file and the clock; their difference is taken wide.
int64_t minutes_between(MinuteStamp earlier, MinuteStamp later) {
    // Subtracting in WideSum keeps stamps at opposite ends of int64 from overflowing before
    // saturate holds the result.
    return saturate(static_cast<WideSum>(later) - earlier);
}

// The whole answer when there is nothing saved: what to import, and what for.
std::string no_readings_yet(SensorKind kind, std::string_view purpose) {
    return text::format("You have no saved readings yet. Import a {} {}.\n",
                        sensor::export_file(kind), purpose);
}

std::string readings_text(uint64_t count) {
    return count_noun(count, "reading", "readings");
}

std::string value_text(const ReadingsStore& store, const TimeValue& pair) {
    return store::glucose_text(store, pair.time, pair.glucose);
}

std::span<const TimeValue> from_time(std::span<const TimeValue> pairs, MinuteStamp first) {
    // Needs pairs sorted by time; it gives the suffix from the first reading at or after first,
    // which is empty when there is none.
    auto begin = std::partition_point(pairs.begin(), pairs.end(),
                                      [&](const TimeValue& pair) { return pair.time < first; });
    return std::span<const TimeValue>(begin, pairs.end());
}

}  // namespace

std::string count_noun(uint64_t count, std::string_view singular, std::string_view plural) {
    return text::count_text(count, singular, plural);
}

// Counts whole units, rounded down: 59 gives 59 minutes, 90 gives 1 hour, 2879 gives 47 hours and
// 2880 gives 2 days.
std::string ago_text(int64_t minutes) {
    std::string amount;
    if (minutes < 60) {
        amount = text::format("{} {}", minutes, minutes == 1 ? "minute" : "minutes");
    } else if (minutes < 2880) {
        // Below 120 the count is 1, so the singular is chosen from minutes rather than from the
        // count.
        amount = text::format("{} {}", minutes / 60, minutes < 120 ? "hour" : "hours");
    } else {
        amount = text::format("{} days", minutes / 1440);
    }
    return text::format("{} ago", amount);
}

std::string hour_label(int64_t hour) {
    if (timeutil::is_24_hour()) return text::format("{:02}:00", hour);
    // Midnight and noon become 12: hour 0 gives 12 AM, 12 gives 12 PM and 13 gives 1 PM.
    int64_t twelve = hour < 12 ? hour : hour - 12;
    if (twelve == 0) twelve = 12;
    return text::format("{} {}", twelve, hour < 12 ? "AM" : "PM");
}

std::string time_in_range_line(const ReadingsStore& store, std::span<const TimeValue> pairs) {
    const units::TargetRange range = units::target_range();
    uint64_t count = 0;
    uint64_t below = 0;
    uint64_t above = 0;
    for (const TimeValue& pair : pairs) {
        // Readings for which store::has_finger_stick holds are skipped before counting, so the
        // percentages cover only the rest.
        if (store::has_finger_stick(store, pair.time, pair.glucose)) continue;
        ++count;
        // The comparisons are strict, so readings equal to either end count as within.
        if (pair.glucose < range.low) ++below;
        if (pair.glucose > range.high) ++above;
    }
    if (count == 0) {
        return "Time in range: no sensor readings, so it can't be worked out. Finger sticks are "
               "not counted in it.";
    }
    // Within is what is neither below nor above, so the three percentages share one denominator.
    return text::format("Time in range, {} to {}: {}% below, {}% within, {}% above.",
                        units::format_glucose(range.low), units::format_glucose(range.high),
                        stats::percent(below, count), stats::percent(count - below - above, count),
                        stats::percent(above, count));
}

std::string latest_reading(const ReadingsStore& store, MinuteStamp now, SensorKind kind) {
    const std::vector<TimeValue> pairs = store::time_value_pairs(store);
    if (pairs.empty()) return no_readings_yet(kind, "to see your latest reading");
    // back() is the newest reading because the pairs are in time order.
    const TimeValue latest = pairs.back();
    const MinuteStamp t = latest.time;
    const int64_t day = timeutil::day_of(t);
    std::string out = text::format("Latest reading: {}, on {}.\n", value_text(store, latest),
                                   timeutil::format_date_time(t));
    const int64_t age = minutes_between(t, now);
    if (age > 20) {
        out += text::format(
            "Note: this reading is from {}. Import a newer file to see current numbers.\n",
            ago_text(age));
    }

    // The comparison is with the reading nearest to 30 minutes before the latest, when
    // nearest_within_limit finds one.
    const std::optional<size_t> compared = stats::nearest_within_limit(pairs, t - 30);
    if (!compared) {
        out += "There is no reading from about 30 minutes before it to compare with.\n";
    } else {
        const TimeValue& before = pairs[*compared];
        // The change is taken wide, and its negation below is saturated, so extreme values cannot
        // overflow.
        const WideSum change = static_cast<WideSum>(latest.glucose) - before.glucose;
        if (change >= 1) {
            out +=
                text::format("Over the 30 minutes before it, it rose {} from {} at {}.\n",
                             units::format_difference(saturate(change)), value_text(store, before),
                             stats::time_relative_to_day(before.time, day));
        } else if (change == 0) {
            out += text::format("Over the 30 minutes before it, it held steady at {}.\n",
                                value_text(store, latest));
        } else {
            out +=
                text::format("Over the 30 minutes before it, it fell {} from {} at {}.\n",
                             units::format_difference(saturate(-change)), value_text(store, before),
                             stats::time_relative_to_day(before.time, day));
        }
    }

    // The suffix from t - 180 always holds the latest reading, so first_highest has a value to
    // dereference; when the peak found is the latest itself, that reading is reported as the
    // highest.
    const TimeValue peak = *stats::first_highest(from_time(pairs, t - 180));
    if (peak.time == t) {
        out += "This is the highest in the 3 hours up to it.\n";
    } else {
        out += text::format("In the 3 hours up to it, it peaked at {} at {}.\n",
                            value_text(store, peak), stats::time_relative_to_day(peak.time, day));
    }

    // 10080 minutes is 7 days; the + 1 keeps only readings after t - 10080. The week always holds
    // the latest reading, so front() below exists.
    const std::span<const TimeValue> week = from_time(pairs, t - 10080 + 1);
    out += text::format("Over the 7 days up to it, your average is {}, from {}.\n",
                        units::format_glucose(stats::average_glucose(week)),
                        readings_text(week.size()));
    // 8640 minutes is 6 days: the start is named when the week's first reading comes more than a
    // day after the window opens.
    if (week.front().time > t - 8640) {
        out += text::format("Your readings in those 7 days start on {}.\n",
                            timeutil::format_date_time(week.front().time));
    }
    return out;
}

std::string today(const ReadingsStore& store, MinuteStamp now, SensorKind kind) {
    const std::vector<TimeValue> pairs = store::time_value_pairs(store);
    if (pairs.empty()) return no_readings_yet(kind, "to see today's readings");
    std::string out;
    int64_t shown = timeutil::day_of(now);
    std::span<const TimeValue> readings = in_days<TimeValue>(pairs, shown, shown);
    if (readings.empty()) {
        const int64_t newest = timeutil::day_of(pairs.back().time);
        out += text::format(
            "There are no readings from today, {}. Your most recent readings are from {}, so "
            "that day is shown instead. Import a newer file to see today.\n",
            timeutil::format_date(shown), timeutil::format_date(newest));
        // The newest reading's day is never empty, so readings is non-empty from here on and
        // find_extremes below has a value.
        shown = newest;
        readings = in_days<TimeValue>(pairs, shown, shown);
    }

    out += text::format(
        "{}: {}, from {} to {}.\n", timeutil::format_date(shown), readings_text(readings.size()),
        timeutil::format_time(readings.front().time), timeutil::format_time(readings.back().time));
    const stats::Extremes extremes = *stats::find_extremes(readings);
    const TimeValue& highest = readings[extremes.highest];
    const TimeValue& lowest = readings[extremes.lowest];
    out += text::format("Average {}. Highest {} at {}. Lowest {} at {}.\n",
                        units::format_glucose(stats::average_glucose(readings)),
                        value_text(store, highest), timeutil::format_time(highest.time),
                        value_text(store, lowest), timeutil::format_time(lowest.time));
    out += time_in_range_line(store, readings);
    out += "\n\nHour by hour:\n";

    // Hours run from the first reading's hour to the last one's. Because the day's readings are in
    // time order, one cursor walks them once: readings at 07:10 and 09:40 give hours 7, 8 and 9,
    // with 8 showing no readings.
    const int64_t first_hour = timeutil::minute_of_day(readings.front().time) / 60;
    const int64_t last_hour = timeutil::minute_of_day(readings.back().time) / 60;
    size_t next = 0;
    for (int64_t hour = first_hour; hour <= last_hour; ++hour) {
        const size_t begin = next;
        while (next < readings.size() &&
               timeutil::minute_of_day(readings[next].time) / 60 == hour) {
            ++next;
        }
        const std::span<const TimeValue> in_hour = readings.subspan(begin, next - begin);
        // The modulo makes the last hour read 23:00 to 00:00.
        const std::string range =
            text::format("{} to {}", hour_label(hour), hour_label((hour + 1) % 24));
        if (in_hour.empty()) {
            out += text::format("{}: no readings.\n", range);
        } else if (in_hour.size() == 1) {
            out += text::format("{}: {}.\n", range, value_text(store, in_hour.front()));
        } else {
            const stats::Extremes hour_extremes = *stats::find_extremes(in_hour);
            out += text::format("{}: from {} to {}, average {}.\n", range,
                                value_text(store, in_hour[hour_extremes.lowest]),
                                value_text(store, in_hour[hour_extremes.highest]),
                                units::format_glucose(stats::average_glucose(in_hour)));
        }
    }

    // Gaps that touch the shown day; the food log is read only for them.
    const std::vector<MinuteStamp> times = store::sensor_times(store);
    const std::vector<gaps::Gap> all_gaps = gaps::find_gaps(times);
    std::optional<std::vector<gaps::SensorMention>> mentions;
    for (size_t index = 0; index < all_gaps.size(); ++index) {
        const gaps::Gap& gap = all_gaps[index];
        // A gap is kept when the shown day lies between its start and end days, so a gap across
        // midnight appears on both days.
        if (timeutil::day_of(gap.start) > shown || timeutil::day_of(gap.end) < shown) continue;
        // The blank line before the gap lines is added once, with the first gap kept.
        if (!mentions) {
            mentions = gaps::food_log_sensor_mentions();
            out += "\n";
        }
        out += text::format("Gap with no readings from {} to {}.{}\n",
                            stats::time_relative_to_day(gap.start, shown),
                            stats::time_relative_to_day(gap.end, shown),
                            gaps::explain_gap(all_gaps, index, *mentions, "your"));
    }
    return out;
}

std::string week(const ReadingsStore& store, MinuteStamp now, SensorKind kind) {
    const std::vector<TimeValue> pairs = store::time_value_pairs(store);
    if (pairs.empty()) return no_readings_yet(kind, "to see your week");
    std::string out;
    int64_t end = timeutil::day_of(now);
    // The week is the 7 days end - 6 to end, both included.
    std::span<const TimeValue> readings = in_days<TimeValue>(pairs, end - 6, end);
    if (readings.empty()) {
        // Falling back to the newest reading's day makes readings non-empty, which find_extremes
        // relies on.
        end = timeutil::day_of(pairs.back().time);
        out += text::format(
            "There are no readings from the last 7 days. Your most recent readings are from {}, "
            "so the 7 days up to then are shown instead. Import a newer file to see this "
            "week.\n",
            timeutil::format_date(end));
        readings = in_days<TimeValue>(pairs, end - 6, end);
    }

    out += text::format("The 7 days from {} to {}: {}.\n", timeutil::format_date(end - 6),
                        timeutil::format_date(end), readings_text(readings.size()));
    const stats::Extremes extremes = *stats::find_extremes(readings);
    const TimeValue& highest = readings[extremes.highest];
    const TimeValue& lowest = readings[extremes.lowest];
    out += text::format("Highest: {} at {} on {}.\n", value_text(store, highest),
                        timeutil::format_time(highest.time),
                        timeutil::format_date(timeutil::day_of(highest.time)));
    out += text::format("Lowest: {} at {} on {}.\n", value_text(store, lowest),
                        timeutil::format_time(lowest.time),
                        timeutil::format_date(timeutil::day_of(lowest.time)));
    out += text::format("Average: {}.\n", units::format_glucose(stats::average_glucose(readings)));
    out += time_in_range_line(store, readings);
    out += "\n\nDay by day:\n";
    for (int64_t day = end - 6; day <= end; ++day) {
        // Each day is looked up in the week's readings only; a day without readings still gets a
        // line.
        const std::span<const TimeValue> in_day = in_days<TimeValue>(readings, day, day);
        if (in_day.empty()) {
            out += text::format("{}: no readings.\n", timeutil::format_date(day));
            continue;
        }
        const stats::Extremes day_extremes = *stats::find_extremes(in_day);
        const TimeValue& day_highest = in_day[day_extremes.highest];
        const TimeValue& day_lowest = in_day[day_extremes.lowest];
        out += text::format("{}: highest {} at {}, lowest {} at {}, average {}, from {}.\n",
                            timeutil::format_date(day), value_text(store, day_highest),
                            timeutil::format_time(day_highest.time), value_text(store, day_lowest),
                            timeutil::format_time(day_lowest.time),
                            units::format_glucose(stats::average_glucose(in_day)),
                            readings_text(in_day.size()));
    }
    return out;
}

// Finds the mg/dL limit by how each mg/dL value is displayed in the current unit. For higher it is
// the smallest value whose display is at or above the number; for lower, the largest whose display
// is at or below it. The search needs the display to grow with the value.
std::optional<int64_t> search_limit(double number, bool higher) {
    const bool mmol = units::is_mmol();
    auto displayed = [mmol](int64_t mg_dl) {
        // Text that fails to parse counts as 0.0.
        return numbers::parse_double(units::format_in_unit(mg_dl, mmol)).value_or(0.0);
    };
    auto beyond = [&](int64_t mg_dl) {
        return higher ? displayed(mg_dl) >= number : displayed(mg_dl) <= number;
    };
    // Bisection over the whole of int64 as offsets from its smallest value,
    // so no step overflows. Higher: beyond is false then true; lower, true
    // then false.
    auto at = [](uint64_t offset) { return static_cast<int64_t>(offset + (uint64_t{1} << 63)); };
    // at() adds 2^63 with wrapping, so offset 0 is min64 and the largest offset is max64.
    uint64_t low = 0;
    uint64_t high = std::numeric_limits<uint64_t>::max();
    if (higher) {
        // If even the largest value does not reach the number, no reading can.
        if (!beyond(max64)) return std::nullopt;
        while (low < high) {
            // The lower middle converges on the first offset where beyond holds: if 179 displays
            // below the number and 180 at it, the result is 180.
            const uint64_t middle = low + (high - low) / 2;
            if (beyond(at(middle))) {
                high = middle;
            } else {
                low = middle + 1;
            }
        }
    } else {
        if (!beyond(min64)) return std::nullopt;
        while (low < high) {
            // The + 1 takes the upper middle, so low = middle always moves up and the loop ends on
            // the last offset where beyond holds.
            const uint64_t middle = low + (high - low) / 2 + 1;
            if (beyond(at(middle))) {
                low = middle;
            } else {
                high = middle - 1;
            }
        }
    }
    return at(low);
}

std::string find_reading(const ReadingsStore& store, MinuteStamp now, double number, bool higher,
                         SensorKind kind) {
    const std::vector<TimeValue> pairs = store::time_value_pairs(store);
    if (pairs.empty()) return no_readings_yet(kind, "to find a reading");

    // In mmol/L the number is shown with one decimal.
    const std::string number_text =
        units::is_mmol() ? text::format("{:.1}", number) : text::format("{}", number);
    const std::string search = text::format("{} or {}", number_text, higher ? "higher" : "lower");
    const std::optional<int64_t> limit = search_limit(number, higher);
    auto beyond = [&](const TimeValue& pair) {
        // With no limit nothing matches, and the answer becomes that there are no such readings.
        if (!limit) return false;
        return higher ? pair.glucose >= *limit : pair.glucose <= *limit;
    };

    // Searching from the back finds the newest matching reading.
    auto found = std::find_if(pairs.rbegin(), pairs.rend(), beyond);
    if (found == pairs.rend()) {
        return text::format("No readings of {} in your saved readings.\n", search);
    }
    const int64_t age = minutes_between(found->time, now);
    // A reading later than now is reported as 0 minutes ago.
    std::string out = text::format(
        "Your last reading of {} was {} on {}, {}.\n", search, value_text(store, *found),
        timeutil::format_date_time(found->time), ago_text(age > 0 ? age : 0));

    // Episodes of the last 30 days: one ends at the first reading that is no
    // longer beyond the number, or at its last beyond reading when 15
    // minutes pass without one.
    const auto window_begin =
        std::partition_point(pairs.begin(), pairs.end(), [&](const TimeValue& pair) {
            // 43200 minutes is 30 days; the wide comparison keeps now - 43200 from overflowing.
            // The window runs from after that point up to now, now included.
            return static_cast<WideSum>(pair.time) <= static_cast<WideSum>(now) - 43200;
        });
    const auto window_end = std::partition_point(
        window_begin, pairs.end(), [&](const TimeValue& pair) { return pair.time <= now; });
    uint64_t episodes = 0;
    int64_t longest = 0;
    bool open = false;
    MinuteStamp start = 0;
    MinuteStamp last_beyond = 0;
    // Counts the episode and keeps the longest duration, end minus start in minutes.
    auto close = [&](MinuteStamp end) {
        ++episodes;
        longest = std::max(longest, end - start);
        open = false;
    };
    for (auto it = window_begin; it != window_end; ++it) {
        const bool is_beyond = beyond(*it);
        if (open) {
            // Within 15 minutes of the last beyond reading the episode goes on, and a reading no
            // longer beyond ends it at its own time: beyond at 0, 5 and 10, then not at 15, gives
            // 15 minutes.
            if (it->time - last_beyond <= 15) {
                if (is_beyond) {
                    last_beyond = it->time;
                } else {
                    close(it->time);
                }
                continue;
            }
            // A longer pause ends the episode at its last beyond reading, and the current reading
            // is then tested below as a new start: beyond at 0 and next at 40 gives an episode of
            // 0 minutes, then a new one from 40.
            close(last_beyond);
        }
        if (is_beyond) {
            open = true;
            start = it->time;
            last_beyond = it->time;
        }
    }
    // An episode still open when the window ends closes at its last beyond reading.
    if (open) close(last_beyond);

    if (episodes == 0) {
        out += text::format("In the last 30 days, there were no readings of {}.\n", search);
        return out;
    }
    out += text::format("In the last 30 days, readings were {} {} separate {}", search, episodes,
                        episodes == 1 ? "time" : "times");
    // When every episode was a single reading the longest is 0, and no duration is given.
    if (longest > 0) {
        out += text::format(episodes == 1 ? ", lasting {}" : ", the longest lasting {}",
                            timeutil::format_duration(longest));
    }
    out += ".\n";
    return out;
}

std::string estimated_a1c(const ReadingsStore& store, MinuteStamp now, SensorKind kind) {
    const std::vector<TimeValueKind> readings = store::time_value_kinds(store);
    if (readings.empty()) return no_readings_yet(kind, "to see your estimated A1C");
    std::string out;
    int64_t end = timeutil::day_of(now);
    const int64_t newest = timeutil::day_of(readings.back().time);
    // When no reading is from today, the days are counted back from the newest reading's day.
    if (newest < end) {
        out += text::format(
            "Your newest reading is from {}, so the days are counted back from then. Import a "
            "newer file to include more recent days.\n",
            timeutil::format_date(newest));
        end = newest;
    }
    out += text::format("Estimated A1C (GMI), from the average of your readings, up to {}:\n",
                        timeutil::format_date(end));

    const int64_t oldest = timeutil::day_of(readings.front().time);
    constexpr int64_t needed_days = 14;
    for (const int64_t period : {14, 30, 90}) {
        const int64_t first = end - period + 1;
        // A period reaching back past the oldest saved day is skipped: with end day 100 and oldest
        // day 80, the 30-day period would start at 71, and the text says the readings go back 21
        // days.
        if (first < oldest) {
            out += text::format(
                "Last {} days: not shown, because your saved readings only go back {}, to {}.\n",
                period, count_noun(static_cast<uint64_t>(end - oldest + 1), "day", "days"),
                timeutil::format_date(oldest));
            continue;
        }
        const std::span<const TimeValueKind> in_period =
            in_days<TimeValueKind>(readings, first, end);
        WideSum sum = 0;
        // Every reading in the period is summed, scans and finger sticks included.
        for (const TimeValueKind& reading : in_period) sum += reading.glucose;
        // Scans and finger sticks count in the mean but do not make a day.
        const uint64_t days = doctor::distinct_days(insights::automatic_readings(in_period));
        // Fewer than 14 days with automatic readings means no estimate for this period.
        if (days < static_cast<uint64_t>(needed_days)) {
            out += text::format(
                "Last {} days: not shown, because it needs at least {} days with sensor "
                "readings, and these days have {}.\n",
                period, needed_days, days);
            continue;
        }
        const double mean = static_cast<double>(sum) / static_cast<double>(in_period.size());
        // The GMI in percent, times 10 and rounded to tenths: a mean of 154 gives 69.94, which
        // rounds to 70.
        const int64_t tenths = units::saturating_whole(std::round((3.31 + 0.02392 * mean) * 10));
        out += text::format("Last {} days: {}, from an average of {} over {} days with readings.\n",
                            period, units::format_a1c(tenths),
                            units::format_glucose(stats::rounded_average(sum, in_period.size())),
                            days);
    }
    out +=
        "\nThese are estimates, not a lab A1C test. Talk to your doctor or nurse about your "
        "A1C.\n";
    return out;
}

}  // namespace tavelin::report
