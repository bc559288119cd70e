// Local minute stamps and every date, time and duration text the user hears.
// Plain integer arithmetic over the proleptic Gregorian calendar; no zone,
// no seconds, no locale.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace tavelin {

// Minutes since 1970-01-01 00:00 local wall-clock time.
using MinuteStamp = int64_t;

}  // namespace tavelin

namespace tavelin::timeutil {

inline constexpr int64_t minutes_per_day = 1440;

struct CivilDate {
    int64_t year = 1970;
    int64_t month = 1;  // 1..12
    int64_t day = 1;    // 1..31
    friend bool operator==(const CivilDate&, const CivilDate&) = default;
};

// Years a stamp built from outside text may have; larger ones would overflow
// the stamp arithmetic.
inline constexpr int64_t min_year = 1;
inline constexpr int64_t max_year = 9999;

struct Now {
    MinuteStamp stamp = 0;
    int64_t second = 0;  // 0..59
};

// The local clock (through the platform layer), milliseconds dropped.
Now now();

// Floor of stamp / 1440.
int64_t day_of(MinuteStamp stamp);

// 0..1439, never negative.
int64_t minute_of_day(MinuteStamp stamp);

// 0 = Sunday .. 6 = Saturday.
int64_t weekday_of(int64_t day);

// Days since 1970-01-01; no validation.
int64_t days_from_civil(int64_t year, int64_t month, int64_t day);
CivilDate civil_from_days(int64_t day);

bool is_leap_year(int64_t year);
// 28..31; 0 for a month outside 1..12.
int64_t days_in_month(int64_t year, int64_t month);

// A stamp from a date and time read from outside text: none unless the year
// is 1..9999, the month 1..12, the day within the month, the hour 0..23 and
// the minute 0..59.
std::optional<MinuteStamp> make_stamp(int64_t year, int64_t month, int64_t day, int64_t hour,
                                      int64_t minute);

// The stamp text stored in data files: "{:04}-{:02}-{:02} {:02}:{:02}".
std::string stamp_text(MinuteStamp stamp);

// Reads the stamp text (trimmed, padding optional); none when malformed.
std::optional<MinuteStamp> parse_stamp(std::string_view text);

// The 24-hour-clock display mirror (false until the settings are loaded).
void set_24_hour(bool on);
bool is_24_hour();

// "7:05 PM" or, with the 24-hour flag, "19:05".
std::string format_time(MinuteStamp stamp);
// "Tuesday, March 5th, 2024".
std::string format_date(int64_t day);
// "March 5th, 2024 at 7:05 PM".
std::string format_date_time(MinuteStamp stamp);
// The same text as format_date_time.
std::string date_time_text(MinuteStamp stamp);
// "Tuesday, March 5th, 2024 at 7:05 PM".
std::string format_weekday_date_time(MinuteStamp stamp);
// "7:05 PM on Tuesday, March 5th, 2024".
std::string format_time_on_date(int64_t day, int64_t hour, int64_t minute);
// A food-log entry header, always on the 12-hour clock: "7:05 PM 3/5/2024"
// (or "7:05 PM 5/3/2024" with day_first).
std::string format_log_header(int64_t day, int64_t hour, int64_t minute, bool day_first);

// "5th", "11th", "22nd".
std::string ordinal_day(int64_t day_of_month);
// "January".."December" for 1..12.
std::string_view month_name(int64_t month);
// "Sunday".."Saturday" for 0..6.
std::string_view weekday_name(int64_t weekday);

struct TypedTime {
    int64_t hour = 0;    // 0..23
    int64_t minute = 0;  // 0..59
    friend bool operator==(const TypedTime&, const TypedTime&) = default;
};

// Either a time or the reason phrase the caller builds into its sentence.
struct TypedTimeResult {
    std::optional<TypedTime> time;
    std::string message;  // set when time is none
};

inline constexpr std::string_view no_time_typed = "no time was typed";

// Reads "7:52 PM", "7:52 p.m.", "19:52" and the like.
[[nodiscard]] TypedTimeResult parse_typed_time(std::string_view text);

// "\"{}\" is not a time I understand. Write it like 7:52 PM or 19:52".
std::string not_a_time_message(std::string_view typed);

struct DaylightStart {
    MinuteStamp stamp = 0;  // local standard time at which the clock jumps
    int64_t shift = 0;      // minutes, above 0
    friend bool operator==(const DaylightStart&, const DaylightStart&) = default;
};

// The start of daylight time in one year under a zone rule; none when the
// rule has no daylight time or the year is outside 1601..30827.
std::optional<DaylightStart> daylight_start(int64_t year, const platform::ZoneRule& rule);

// The same for the computer's zone, asked afresh on every call.
std::optional<DaylightStart> daylight_start(int64_t year);

// "2 hours 5 minutes", "1 hour", "0 minutes".
std::string format_duration(int64_t minutes);

}  // namespace tavelin::timeutil
