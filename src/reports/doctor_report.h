// The doctor report: its inputs, its figures, the web page, the spreadsheet
// of readings saved beside it, and the spoken preview. The figures are
// computed once into one record that both the page and the preview read, so
// the two always state the same numbers.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/log.h"
#include "data/store.h"
#include "foundation/sensor_kind.h"
#include "foundation/timeutil.h"
#include "reports/gaps.h"
#include "reports/reading_stats.h"

namespace tavelin::doctor {

// What the Doctor report window gathered. Day numbers are those of a
// MinuteStamp (floor of stamp / 1440); last_day is never before first_day.
struct DoctorReportOptions {
    std::string name;        // as typed, shown trimmed
    std::string birth_date;  // free text, shown trimmed
    // Every dated food-log entry in time order; empty when `meals` is off.
    std::vector<log::FoodLogEntry> entries;
    std::string note;  // may hold line breaks
    std::optional<std::string> word;
    uint64_t unread_count = 0;  // problems the food-log reader reported
    int64_t first_day = 0;
    int64_t last_day = 0;
    bool average = true;
    bool gmi = true;
    bool time_in_range = true;
    bool variability = true;
    bool lows = true;
    bool highest_lowest = true;
    bool data_amount = true;
    bool how_taken = false;  // also adds the spreadsheet's Kind column
    bool meals = false;
};

// Every reading whose day lies in the dates, as (time, mg/dL) sorted by time
// then value.
std::vector<store::TimeValue> readings_in_dates(const ReadingsStore& store,
                                                const DoctorReportOptions& options);
// The same with kinds.
std::vector<store::TimeValueKind> readings_with_kind_in_dates(const ReadingsStore& store,
                                                              const DoctorReportOptions& options);

// The readings of the three automatic kinds (not scans, not finger sticks).
std::vector<store::TimeValue> keep_sensor_readings(std::span<const store::TimeValueKind> readings);

// "2,016 readings: 2,000 automatic, 10 scans and 6 finger sticks".
std::string kind_breakdown(std::span<const store::TimeValueKind> readings);

// The GMI sentence (or why it is not shown), without a final line break.
std::string gmi_text(std::span<const store::TimeValue> readings,
                     std::span<const store::TimeValue> automatic);

// "2 lows (under 70 for at least 15 minutes), lasting 25 minutes on
// average", without a final full stop.
std::string lows_summary(std::span<const store::TimeValue> automatic);

struct SensorActiveCounts {
    uint64_t recorded = 0;
    uint64_t possible = 0;
    int64_t interval = 5;  // minutes
    friend bool operator==(const SensorActiveCounts&, const SensorActiveCounts&) = default;
};

// How many of the possible automatic-reading slots of the dates hold a
// reading; the possible ones end at the newest sensor reading of the store.
SensorActiveCounts sensor_active_counts(const ReadingsStore& store,
                                        const DoctorReportOptions& options,
                                        std::span<const store::TimeValue> automatic);
// None when no slot is possible.
std::optional<std::string> sensor_active_text(const ReadingsStore& store,
                                              const DoctorReportOptions& options,
                                              std::span<const store::TimeValue> automatic);

// The days from first_day to last_day on which no reading lies.
std::vector<int64_t> days_without_readings(std::span<const store::TimeValue> readings,
                                           int64_t first_day, int64_t last_day);

// Every gap of the store (the explanations look at neighbours outside the
// dates too) and the positions of those that touch the dates.
struct GapsInDates {
    std::vector<gaps::Gap> gaps;
    std::vector<size_t> positions;
};
GapsInDates gaps_in_dates(const ReadingsStore& store, const DoctorReportOptions& options);

// The options' entries in the dates (holding the word, when there is one).
std::vector<const log::FoodLogEntry*> report_entries(const DoctorReportOptions& options);

// "Doctor report March 1 to 7 2024", without an extension.
std::string report_file_name(int64_t first_day, int64_t last_day);

struct DayRange {
    int64_t first = 0;
    int64_t last = 0;
    friend bool operator==(const DayRange&, const DayRange&) = default;
};

// The n days ending on the stamp's day.
DayRange days_through(uint64_t days, MinuteStamp stamp);

// The spreadsheet file: a header and one line per reading, CR LF after each.
std::string spreadsheet_text(std::span<const store::TimeValueKind> readings, bool with_kind);

// The five fixed time-in-range bands, very low to very high.
inline constexpr size_t band_count = 5;

struct Band {
    std::string_view label;  // in the display unit
    uint64_t count = 0;
    uint64_t share = 0;  // percent, rounded on its own
};

// Every figure of the report, computed once by the rules the page and the
// preview share. Sections whose switch is off are left empty.
struct ReportFigures {
    std::vector<store::TimeValueKind> with_kinds;  // the report's readings with kinds
    std::vector<store::TimeValue> readings;        // the report's readings (n)
    std::vector<store::TimeValue> automatic;       // the automatic ones (m)
    uint64_t total_days = 0;                       // N
    std::string days_text;                         // "7 days" or "1 day"
    std::optional<store::TimeValue> newest;        // the store's newest reading
    int64_t average = 0;
    std::string gmi;
    std::array<Band, band_count> bands{};
    std::string variability;  // "33.3"
    std::vector<Low> lows;
    std::string lows_summary;
    std::optional<store::TimeValue> highest;
    std::optional<store::TimeValue> lowest;
    std::vector<int64_t> days_without;
    std::optional<std::string> sensor_active;
    GapsInDates gaps;
    std::vector<gaps::SensorMention> mentions;
    std::string kind_breakdown;
    std::vector<const log::FoodLogEntry*> entries;  // into the options
    std::vector<store::TimeValue> all_pairs;        // every reading, for the meals
};

ReportFigures report_figures(const ReadingsStore& store, const DoctorReportOptions& options);

// The figure of the variability: the coefficient of variation in percent with
// one decimal ("33.3"). A figure that is not a number, is infinite (a mean of
// 0) or is too large for a whole number counts as 0.0.
std::string variability_figure(std::span<const store::TimeValue> automatic);

// The five bands of the automatic readings, labelled in the display unit.
std::array<Band, band_count> time_in_range(std::span<const store::TimeValue> automatic);

// & < > and the double quote character as entities, the ampersand first.
std::string escape_html(std::string_view text);

// The whole page: LF line ends, no byte-order mark.
std::string report_html(const ReadingsStore& store, const DoctorReportOptions& options,
                        MinuteStamp now, std::string_view spreadsheet_name);

// The spoken summary of what the report will contain, one sentence a line;
// with no readings saved it names the file of the sensor kind.
std::string preview_text(const ReadingsStore& store, const DoctorReportOptions& options,
                         SensorKind kind);

}  // namespace tavelin::doctor
