/*
 * Works in minute stamps, whole local minutes counted from 1970-01-01 00:00, with the day number
 * and the minute of the day split off by floor division so that times before 1970 still land in
 * the right day. days_from_civil and civil_from_days convert between day numbers and year, month
 * and day; the formatters build English dates and times from those. time_of_day reads a
 * process-wide 24-hour flag set through set_24_hour. The file also parses the stored "YYYY-MM-DD
 * HH:MM" form and times the user types, and finds the stamp at which daylight time starts from a
 * zone rule.
 */
#include "foundation/timeutil.h"

#include <array>
#include <atomic>

#include "foundation/numbers.h"
#include "foundation/text_format.h"
#include "foundation/unicode.h"

namespace tavelin::timeutil {

namespace {

using numbers::floor_div;
using numbers::floor_mod;

// Read and written with relaxed order because it is a lone flag guarding no other data; a change
// shows in any text formatted after it.
std::atomic<bool> twenty_four_hour{false};

constexpr std::array<std::string_view, 7> weekday_names = {
    "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

constexpr std::array<std::string_view, 12> month_names = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};

// The time of day of a minute of the day (0..1439) by the 24-hour flag.
std::string time_of_day(int64_t minute_in_day) {
    int64_t hour = minute_in_day / 60;
    int64_t minute = minute_in_day % 60;
    if (is_24_hour()) return text::format("{:02}:{:02}", hour, minute);
    // Midnight to 11:59 is AM and minute 720 (noon) starts PM. Hours 0 and 12 both show as 12:
    // minute 30 gives "12:30 AM" and minute 750 gives "12:30 PM".
    bool morning = minute_in_day < 720;
    int64_t shown = morning ? hour : hour - 12;
    if (shown == 0) shown = 12;
    return text::format("{}:{:02} {}", shown, minute, morning ? "AM" : "PM");
}

}  // namespace

Now now() {
    platform::LocalTime local = platform::local_time();
    // Seconds are kept beside the stamp, not in it.
    MinuteStamp stamp = days_from_civil(local.year, local.month, local.day) * minutes_per_day +
                        int64_t{local.hour} * 60 + local.minute;
    return Now{stamp, local.second};
}

int64_t day_of(MinuteStamp stamp) {
    // Floor division: stamp -1 is day -1 at minute 1439, where plain division would give day 0.
    return floor_div(stamp, minutes_per_day);
}

int64_t minute_of_day(MinuteStamp stamp) {
    return floor_mod(stamp, minutes_per_day);
}

int64_t weekday_of(int64_t day) {
    // Day 0 is a Thursday, so adding 4 makes 0 Sunday to match weekday_names, and floor_mod keeps
    // days before 1970 within 0..6.
    return floor_mod(day + 4, 7);
}

int64_t days_from_civil(int64_t year, int64_t month, int64_t day) {
    // Years are counted from March so that February's leap day is the last day of the counting
    // year; January and February belong to the year before.
    year -= month <= 2 ? 1 : 0;
    int64_t era = floor_div(year, 400);
    int64_t year_of_era = year - era * 400;                                               // 0..399
    int64_t day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;  // 0..365
    int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    // 146097 is the number of days in a 400-year era (400·365 plus 97 leap days). Trace for
    // 1970-01-01: year 1969, era 4, year_of_era 369, day_of_year 306, day_of_era 135080, and
    // 4·146097 + 135080 = 719468, so the result is day 0.
    return era * 146097 + day_of_era - 719468;
}

CivilDate civil_from_days(int64_t day) {
    // Undoes days_from_civil: it moves day 0 back onto the March-based count, and the /1460,
    // /36524 and /146096 terms remove the leap days so that dividing by 365 gives the year of the
    // era.
    day += 719468;
    int64_t era = floor_div(day, 146097);
    int64_t day_of_era = day - era * 146097;  // 0..146096
    int64_t year_of_era =
        (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    int64_t month_from_march = (5 * day_of_year + 2) / 153;
    int64_t day_of_month = day_of_year - (153 * month_from_march + 2) / 5 + 1;
    // Months counted from March turn back into 1..12, and January and February move into the next
    // calendar year.
    int64_t month = month_from_march < 10 ? month_from_march + 3 : month_from_march - 9;
    int64_t year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);
    return CivilDate{year, month, day_of_month};
}

bool is_leap_year(int64_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int64_t days_in_month(int64_t year, int64_t month) {
    switch (month) {
        case 2:
            return is_leap_year(year) ? 29 : 28;
        case 4:
        case 6:
        case 9:
        case 11:
            return 30;
        case 1:
        case 3:
        case 5:
        case 7:
        case 8:
        case 10:
        case 12:
            return 31;
        default:
            // A month outside 1..12 has 0 days, so no day can pass a check against it.
            return 0;
    }
}

// Each part is checked against the calendar before the stamp is built, so 2023-02-29 or 24:00
// gives none instead of rolling into the next day or month.
std::optional<MinuteStamp> make_stamp(int64_t year, int64_t month, int64_t day, int64_t hour,
                                      int64_t minute) {
    if (year < min_year || year > max_year) return std::nullopt;
    if (month < 1 || month > 12) return std::nullopt;
    if (day < 1 || day > days_in_month(year, month)) return std::nullopt;
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59) return std::nullopt;
    return days_from_civil(year, month, day) * minutes_per_day + hour * 60 + minute;
}

std::string stamp_text(MinuteStamp stamp) {
    CivilDate date = civil_from_days(day_of(stamp));
    int64_t minute_in_day = minute_of_day(stamp);
    // Zero-padded in the form parse_stamp reads back, e.g. "2024-03-05 07:09".
    return text::format("{:04}-{:02}-{:02} {:02}:{:02}", date.year, date.month, date.day,
                        minute_in_day / 60, minute_in_day % 60);
}

std::optional<MinuteStamp> parse_stamp(std::string_view text) {
    text = unicode::trim(text);
    size_t space = text.find(' ');
    if (space == std::string_view::npos) return std::nullopt;
    std::string_view date = text.substr(0, space);
    std::string_view time = text.substr(space + 1);

    std::array<int64_t, 3> date_parts{};
    size_t count = 0;
    for (size_t start = 0;;) {
        size_t dash = date.find('-', start);
        // A fourth dash-separated part is refused before it is parsed, so "2024-1-2-3" fails; the
        // check count != 3 below refuses fewer than three parts.
        if (count == date_parts.size()) return std::nullopt;
        // At the last part dash is npos, so the length runs past the end of the text, and substr
        // clamps it to the rest.
        std::optional<int64_t> value = numbers::parse_i64(date.substr(start, dash - start));
        if (!value) return std::nullopt;
        date_parts[count++] = *value;
        if (dash == std::string_view::npos) break;
        start = dash + 1;
    }
    if (count != 3) return std::nullopt;

    size_t colon = time.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    std::string_view minute_text = time.substr(colon + 1);
    // A seconds field, as in "07:09:30", is refused.
    if (minute_text.find(':') != std::string_view::npos) return std::nullopt;
    std::optional<int64_t> hour = numbers::parse_i64(time.substr(0, colon));
    std::optional<int64_t> minute = numbers::parse_i64(minute_text);
    if (!hour || !minute) return std::nullopt;
    // Range checks are left to make_stamp.
    return make_stamp(date_parts[0], date_parts[1], date_parts[2], *hour, *minute);
}

void set_24_hour(bool on) {
    twenty_four_hour.store(on, std::memory_order_relaxed);
}

bool is_24_hour() {
    return twenty_four_hour.load(std::memory_order_relaxed);
}

// A month out of range gives an empty view, so it prints as nothing.
std::string_view month_name(int64_t month) {
    if (month < 1 || month > 12) return {};
    return month_names[static_cast<size_t>(month - 1)];
}

std::string_view weekday_name(int64_t weekday) {
    if (weekday < 0 || weekday > 6) return {};
    return weekday_names[static_cast<size_t>(weekday)];
}

std::string ordinal_day(int64_t day_of_month) {
    // Only the last two digits count, so 11, 12, 13 and 111 take "th" while 21 takes "st".
    int64_t last_two = floor_mod(day_of_month, 100);
    std::string_view suffix = "th";
    if (last_two < 11 || last_two > 13) {
        switch (last_two % 10) {
            case 1:
                suffix = "st";
                break;
            case 2:
                suffix = "nd";
                break;
            case 3:
                suffix = "rd";
                break;
            default:
                break;
        }
    }
    return text::format("{}{}", day_of_month, suffix);
}

std::string format_time(MinuteStamp stamp) {
    return time_of_day(minute_of_day(stamp));
}

std::string format_date(int64_t day) {
    CivilDate date = civil_from_days(day);
    return text::format("{}, {} {}, {}", weekday_name(weekday_of(day)), month_name(date.month),
                        ordinal_day(date.day), date.year);
}

std::string format_date_time(MinuteStamp stamp) {
    CivilDate date = civil_from_days(day_of(stamp));
    return text::format("{} {}, {} at {}", month_name(date.month), ordinal_day(date.day), date.year,
                        format_time(stamp));
}

std::string date_time_text(MinuteStamp stamp) {
    return format_date_time(stamp);
}

std::string format_weekday_date_time(MinuteStamp stamp) {
    return text::format("{} at {}", format_date(day_of(stamp)), format_time(stamp));
}

std::string format_time_on_date(int64_t day, int64_t hour, int64_t minute) {
    // The time is brought into 0..1439 by floor_mod before it is formatted; the date shown is
    // `day` as given.
    int64_t minute_in_day = floor_mod(day * minutes_per_day + hour * 60 + minute, minutes_per_day);
    return text::format("{} on {}", time_of_day(minute_in_day), format_date(day));
}

std::string format_log_header(int64_t day, int64_t hour, int64_t minute, bool day_first) {
    CivilDate date = civil_from_days(day);
    // Always 12-hour, whatever the flag: hour 0 shows as 12 AM and hour 13 as 1 PM. day_first
    // swaps day and month, so 5 March 2024 reads 5/3/2024 instead of 3/5/2024.
    int64_t shown_hour = floor_mod(hour, 12);
    if (shown_hour == 0) shown_hour = 12;
    int64_t first = day_first ? date.day : date.month;
    int64_t second = day_first ? date.month : date.day;
    return text::format("{}:{:02} {} {}/{}/{}", shown_hour, minute, hour < 12 ? "AM" : "PM", first,
                        second, date.year);
}

std::string not_a_time_message(std::string_view typed) {
    return text::format("\"{}\" is not a time I understand. Write it like 7:52 PM or 19:52",
                        unicode::trim(typed));
}

TypedTimeResult parse_typed_time(std::string_view typed) {
    // Dots are removed first, so "7:52 p.m." reads as "7:52 pm".
    const auto refuse = [&] { return TypedTimeResult{std::nullopt, not_a_time_message(typed)}; };
    std::string text = unicode::to_lower(unicode::trim(typed));
    std::erase(text, '.');
    if (text.empty()) return TypedTimeResult{std::nullopt, std::string(no_time_typed)};

    std::string_view rest = text;
    bool twelve_hour = false;
    int64_t addend = 0;
    // A trailing am or pm, with or without a space before it, switches to 12-hour reading.
    if (rest.size() > 1 && (rest.ends_with("am") || rest.ends_with("pm"))) {
        twelve_hour = true;
        addend = rest.ends_with("pm") ? 12 : 0;
        rest.remove_suffix(2);
        rest = unicode::trim(rest);
    }
    size_t colon = rest.find(':');
    if (colon == std::string_view::npos) return refuse();
    std::string_view hour_text = unicode::trim(rest.substr(0, colon));
    std::string_view minute_text = unicode::trim(rest.substr(colon + 1));
    std::optional<int64_t> hour = numbers::parse_i64(hour_text);
    std::optional<int64_t> minute = numbers::parse_i64(minute_text);
    if (!hour || !minute) return refuse();
    // Minutes need exactly two digits, so "7:5" is refused while "7:05" passes.
    if (minute_text.size() != 2 || *minute < 0 || *minute > 59) return refuse();
    if (twelve_hour) {
        if (*hour < 1 || *hour > 12) return refuse();
        // 12 wraps to 0 before the addend: "12:30 am" gives 0:30, "12:30 pm" gives 12:30 and "7:52
        // pm" gives 19:52.
        return TypedTimeResult{TypedTime{*hour % 12 + addend, *minute}, {}};
    }
    if (*hour < 0 || *hour > 23) return refuse();
    return TypedTimeResult{TypedTime{*hour, *minute}, {}};
}

// Gives the local stamp at which daylight time starts in `year` and the number of minutes the
// clock moves. A rule with no month, or one whose daylight bias does not move the clock forward,
// gives none.
std::optional<DaylightStart> daylight_start(int64_t year, const platform::ZoneRule& rule) {
    if (year < 1601 || year > 30827) return std::nullopt;
    const platform::RuleTime& change = rule.daylight_date;
    int64_t shift = int64_t{rule.standard_bias} - rule.daylight_bias;
    if (change.month == 0 || shift <= 0) return std::nullopt;
    if (change.month < 1 || change.month > 12) return std::nullopt;
    int64_t length = days_in_month(year, change.month);
    int64_t day = change.day;
    // A year of 0 marks a rule that repeats every year: day is then which occurrence of
    // day_of_week in the month, and an occurrence past the month's end steps back a week, so 5
    // means the last one. Example: the second Sunday of March 2024. March 1 is a Friday, so the
    // first Sunday is the 3rd and the second is the 10th. With a year set, day is the date itself.
    if (change.year == 0) {
        int64_t first_weekday = weekday_of(days_from_civil(year, change.month, 1));
        int64_t first = 1 + floor_mod(change.day_of_week - first_weekday, 7);
        day = first + 7 * (int64_t{change.day} - 1);
        while (day > length) day -= 7;
    }
    MinuteStamp stamp = days_from_civil(year, change.month, day) * minutes_per_day +
                        int64_t{change.hour} * 60 + change.minute;
    return DaylightStart{stamp, shift};
}

std::optional<DaylightStart> daylight_start(int64_t year) {
    if (year < 1601 || year > 30827) return std::nullopt;
    // The platform is asked for the rule of that particular year, since a zone's rule can differ
    // from year to year.
    std::optional<platform::ZoneRule> rule = platform::zone_rule_for_year(static_cast<int>(year));
    if (!rule) return std::nullopt;
    return daylight_start(year, *rule);
}

std::string format_duration(int64_t minutes) {
    // Each part is named only when it is not zero: 90 gives "1 hour 30 minutes", 120 gives "2
    // hours" and 0 gives "0 minutes".
    int64_t hours = minutes / 60;
    int64_t rest = minutes % 60;
    std::string hour_words;
    if (hours == 1) {
        hour_words = "1 hour";
    } else if (hours != 0) {
        hour_words = text::format("{} hours", hours);
    }
    std::string minute_words;
    if (rest == 1) {
        minute_words = "1 minute";
    } else if (rest != 0) {
        minute_words = text::format("{} minutes", rest);
    }
    if (!hour_words.empty() && !minute_words.empty()) return hour_words + " " + minute_words;
    if (!hour_words.empty()) return hour_words;
    if (!minute_words.empty()) return minute_words;
    return "0 minutes";
}

}  // namespace tavelin::timeutil
