/*
 * Builds the doctor report for a range of days. report_figures makes one time-sorted copy of the
 * store, cuts it to the dates by bisection, and works out each figure the options ask for into a
 * ReportFigures. report_html renders those figures as a standalone HTML page through the Page line
 * builder and escapes user and formatted text on the way. preview_text renders the same figures as
 * plain lines to show before saving. Time in range, variability, lows and sensor activity come
 * from the automatic sensor readings only, while the average and highest/lowest use every reading
 * in the dates. Day and minute arithmetic that could overflow int64 goes through WideSum.
 */
#include "reports/doctor_report.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "foundation/text_format.h"
#include "foundation/unicode.h"
#include "foundation/units.h"
#include "foundation/utf8.h"
#include "reports/sensor_kinds.h"
#include "reports/stats.h"

namespace tavelin::doctor {

namespace {

using stats::WideSum;
using store::TimeValue;
using store::TimeValueKind;

// The high and low kinds are sensor readings beyond the sensor's limits (the spreadsheet labels
// them "High (above …)" and "Low (below …)"). They count as automatic in every figure here.
bool is_automatic(ReadingKind kind) {
    return kind == ReadingKind::automatic || kind == ReadingKind::automatic_high ||
           kind == ReadingKind::automatic_low;
}

// The readings of a time-sorted list whose day lies in the dates: one
// contiguous stretch, found by bisection.
template <class Item>
std::span<const Item> in_dates(std::span<const Item> items, int64_t first_day, int64_t last_day) {
    // Needs items sorted by time, so that day_of never decreases. first is the first item on or
    // after first_day, and last is the first item after last_day. For example, dates 10 to 12 with
    // items on days 9, 10, 12 and 13 keep the items on 10 and 12. A reversed range gives an empty
    // span, because last then equals first.
    auto first = std::partition_point(items.begin(), items.end(), [&](const Item& item) {
        return timeutil::day_of(item.time) < first_day;
    });
    auto last = std::partition_point(first, items.end(), [&](const Item& item) {
        return timeutil::day_of(item.time) <= last_day;
    });
    return std::span<const Item>(first, last);
}

// Drops the kind and keeps the order, so the result stays sorted.
std::vector<TimeValue> pairs_of(std::span<const TimeValueKind> items) {
    std::vector<TimeValue> pairs;
    pairs.reserve(items.size());
    for (const auto& item : items) pairs.push_back(TimeValue{item.time, item.glucose});
    return pairs;
}

// store::sensor_times from the sorted triples: every time of a reading that
// is not a finger stick, ascending, each once.
std::vector<MinuteStamp> sensor_times_of(std::span<const TimeValueKind> all) {
    std::vector<MinuteStamp> times;
    times.reserve(all.size());
    for (const auto& item : all) {
        // Finger sticks are typed in by hand, so they say nothing about when the sensor was
        // working.
        if (item.kind == ReadingKind::finger_stick) continue;
        // The input is sorted, so repeats of a minute sit next to each other and checking the last
        // time kept is enough.
        if (times.empty() || times.back() != item.time) times.push_back(item.time);
    }
    return times;
}

// Summed in WideSum so that years of readings can't overflow.
WideSum sum_of(std::span<const TimeValue> readings) {
    WideSum sum = 0;
    for (const auto& reading : readings) sum += reading.glucose;
    return sum;
}

// last_day − first_day + 1, without overflowing; 0 for an empty range.
uint64_t total_days_of(int64_t first_day, int64_t last_day) {
    // Widened before subtracting, so even extreme day numbers don't overflow. Example: days 100 to
    // 102 give 3, and 100 to 99 give 0. Ranges too wide for uint64 saturate.
    const WideSum days = static_cast<WideSum>(last_day) - first_day + 1;
    if (days <= 0) return 0;
    if (days > static_cast<WideSum>(std::numeric_limits<uint64_t>::max())) {
        return std::numeric_limits<uint64_t>::max();
    }
    return static_cast<uint64_t>(days);
}

std::string days_text_of(const DoctorReportOptions& options) {
    const uint64_t days = total_days_of(options.first_day, options.last_day);
    // "day" only for a one-day range. A reversed range reads "0 days".
    return text::format("{} {}", days, options.first_day == options.last_day ? "day" : "days");
}

std::string threshold_text() {
    // The low threshold in the display unit. It is used in the lows wording.
    return units::is_mmol() ? "3.9" : "70";
}

// Counts how many sampling slots of the interval, from the start of first_day, hold at least one
// automatic reading. The end is clipped to one interval after the newest sensor time in the whole
// store, so days after the data stops are not counted as missed. Example: interval 5, start at
// minute 0, newest sensor time 995: end is 1000 and possible is 200.
SensorActiveCounts active_counts(std::span<const MinuteStamp> sensor_times,
                                 const DoctorReportOptions& options,
                                 std::span<const TimeValue> automatic) {
    SensorActiveCounts counts;
    counts.interval = sampling_interval(automatic);
    const WideSum interval = counts.interval;
    const WideSum start = static_cast<WideSum>(options.first_day) * timeutil::minutes_per_day;
    WideSum end = (static_cast<WideSum>(options.last_day) + 1) * timeutil::minutes_per_day;
    if (!sensor_times.empty()) {
        const WideSum newest = static_cast<WideSum>(sensor_times.back()) + interval;
        if (newest < end) end = newest;
    }
    // A reversed range, or sensor data that ends before the dates, counts nothing, and possible
    // keeps its default.
    if (start >= end) return counts;
    const WideSum possible = (end - start) / interval;
    counts.possible = possible > static_cast<WideSum>(std::numeric_limits<uint64_t>::max())
                          ? std::numeric_limits<uint64_t>::max()
                          : static_cast<uint64_t>(possible);
    uint64_t recorded = 0;
    std::optional<WideSum> last_slot;
    for (const TimeValue& reading : automatic) {
        // Example: with interval 5, readings at minutes 1 and 3 both fall in slot 0.
        const WideSum slot = (static_cast<WideSum>(reading.time) - start) / interval;
        // The readings are time-sorted, so readings in the same slot are adjacent, and comparing
        // with the previous slot counts each slot once.
        if (slot != last_slot) ++recorded;
        last_slot = slot;
    }
    // Capped so that the percentage can't go over 100.
    counts.recorded = std::min(recorded, counts.possible);
    return counts;
}

std::optional<std::string> active_text(const SensorActiveCounts& counts) {
    // No sentence at all, rather than "0 of 0".
    if (counts.possible == 0) return std::nullopt;
    return text::format(
        "Sensor active: {}% of the possible automatic readings were recorded ({} of {}, one every "
        "{} minutes).",
        stats::percent(counts.recorded, counts.possible), thousands(counts.recorded),
        thousands(counts.possible), counts.interval);
}

GapsInDates gaps_touching(std::span<const MinuteStamp> sensor_times,
                          const DoctorReportOptions& options) {
    GapsInDates found;
    // Gaps come from all sensor times, so a gap that starts before first_day but reaches into the
    // dates is still found. positions index into the full list, so explain_gap can look at a gap's
    // neighbours.
    found.gaps = gaps::find_gaps(sensor_times);
    for (size_t i = 0; i < found.gaps.size(); ++i) {
        const gaps::Gap& gap = found.gaps[i];
        // Keeps any gap whose days overlap the dates, even in part.
        if (timeutil::day_of(gap.start) <= options.last_day &&
            timeutil::day_of(gap.end) >= options.first_day) {
            found.positions.push_back(i);
        }
    }
    return found;
}

// band_of compares the stored value with the same cut points whichever unit is shown; only these
// label sets change with the unit. Index i names band i.
constexpr std::array<std::string_view, band_count> mg_dl_labels = {
    "Very low, under 54", "Low, 54 to 69", "In range, 70 to 180", "High, 181 to 250",
    "Very high, over 250"};
constexpr std::array<std::string_view, band_count> mmol_labels = {
    "Very low, under 3.0", "Low, 3.0 to 3.8", "In range, 3.9 to 10.0", "High, 10.1 to 13.9",
    "Very high, over 13.9"};

// Example: 53 → 0, 69 → 1, 70 → 2, 180 → 2, 181 → 3, 250 → 3, 251 → 4.
size_t band_of(int64_t glucose) {
    if (glucose < 54) return 0;
    if (glucose < 70) return 1;
    if (glucose <= 180) return 2;
    if (glucose <= 250) return 3;
    return 4;
}

// The first of the lowest automatic readings from the low's start to just
// before its end.
std::optional<TimeValue> lowest_of(std::span<const TimeValue> automatic, const Low& low) {
    auto by_time = [](const TimeValue& reading, MinuteStamp time) { return reading.time < time; };
    // Both searches need automatic sorted by time. The reading at low.end itself is left out,
    // because end is the first reading at or after it.
    auto begin = std::lower_bound(automatic.begin(), automatic.end(), low.start, by_time);
    auto end = std::lower_bound(begin, automatic.end(), low.end, by_time);
    // When no reading lies in that window, page_figures shows an empty cell.
    return stats::first_lowest(std::span<const TimeValue>(begin, end));
}

// The word part of the meals sentences: " containing \"pizza\"" or nothing.
std::string word_part(const DoctorReportOptions& options) {
    // Trimmed but not escaped. page_meals escapes the result; preview_text uses it raw.
    if (!options.word) return "";
    return text::format(" containing \"{}\"", unicode::trim(*options.word));
}

// The first of all the options' entries strictly after this time.
const log::FoodLogEntry* next_entry_after(const DoctorReportOptions& options, MinuteStamp time) {
    // Searches every entry in the options, not only the ones in the dates or matching the word. A
    // later entry that the report leaves out still counts as "next". Needs options.entries sorted
    // by time.
    auto next = std::upper_bound(
        options.entries.begin(), options.entries.end(), time,
        [](MinuteStamp value, const log::FoodLogEntry& entry) { return value < entry.time; });
    if (next == options.entries.end()) return nullptr;
    return &*next;
}

// The gap between two stamps when the later one is at most this many
// minutes after the earlier.
std::optional<int64_t> minutes_within(MinuteStamp earlier, MinuteStamp later, int64_t limit) {
    // Example: earlier 600, later 690, limit 180 gives 90. A later time of 800 (200 minutes after)
    // or of 500 gives nullopt.
    const WideSum difference = static_cast<WideSum>(later) - earlier;
    if (difference < 0 || difference > limit) return std::nullopt;
    return static_cast<int64_t>(difference);
}

// One name per option that is turned off, in the order the report shows the sections. preview_text
// lists them under "Not included".
std::vector<std::string_view> left_out_sections(const DoctorReportOptions& options) {
    std::vector<std::string_view> names;
    if (!options.average) names.push_back("average glucose");
    if (!options.gmi) names.push_back("GMI");
    if (!options.time_in_range) names.push_back("time in range");
    if (!options.variability) names.push_back("glucose variability");
    if (!options.lows) names.push_back("lows");
    if (!options.highest_lowest) names.push_back("highest and lowest readings");
    if (!options.data_amount) names.push_back("how much data there is");
    if (!options.how_taken) names.push_back("how each reading was taken");
    return names;
}

template <class Parts>
std::string joined(const Parts& parts, std::string_view separator) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += separator;
        out += parts[i];
    }
    return out;
}

}  // namespace

std::vector<TimeValue> readings_in_dates(const ReadingsStore& store,
                                         const DoctorReportOptions& options) {
    // Copies and sorts the whole store on each call, then keeps the slice in the dates.
    // report_figures does this once and derives every list from it.
    const std::vector<TimeValue> pairs = store::time_value_pairs(store);
    auto kept = in_dates<TimeValue>(pairs, options.first_day, options.last_day);
    return std::vector<TimeValue>(kept.begin(), kept.end());
}

std::vector<TimeValueKind> readings_with_kind_in_dates(const ReadingsStore& store,
                                                       const DoctorReportOptions& options) {
    const std::vector<TimeValueKind> triples = store::time_value_kinds(store);
    auto kept = in_dates<TimeValueKind>(triples, options.first_day, options.last_day);
    return std::vector<TimeValueKind>(kept.begin(), kept.end());
}

// Scans and finger sticks are dropped; automatic_high and automatic_low stay.
std::vector<TimeValue> keep_sensor_readings(std::span<const TimeValueKind> readings) {
    std::vector<TimeValue> kept;
    for (const auto& reading : readings) {
        if (is_automatic(reading.kind)) kept.push_back(TimeValue{reading.time, reading.glucose});
    }
    return kept;
}

std::string kind_breakdown(std::span<const TimeValueKind> readings) {
    uint64_t automatic = 0;
    uint64_t scans = 0;
    uint64_t finger_sticks = 0;
    // Any kind that is neither automatic nor scan is counted as a finger stick.
    for (const auto& reading : readings) {
        if (is_automatic(reading.kind)) {
            ++automatic;
        } else if (reading.kind == ReadingKind::scan) {
            ++scans;
        } else {
            ++finger_sticks;
        }
    }
    const uint64_t n = readings.size();
    const std::string scan_text =
        text::format("{} {}", thousands(scans), scans == 1 ? "scan" : "scans");
    // Example: 8 automatic, 1 scan and 1 finger stick give "10 readings: 8 automatic, 1 scan and 1
    // finger stick". Without finger sticks that part is left out: "9 readings: 8 automatic and 1
    // scan".
    if (finger_sticks > 0) {
        return text::format("{} {}: {} automatic, {} and {} {}", thousands(n),
                            n == 1 ? "reading" : "readings", thousands(automatic), scan_text,
                            thousands(finger_sticks),
                            finger_sticks == 1 ? "finger stick" : "finger sticks");
    }
    return text::format("{} {}: {} automatic and {}", thousands(n), n == 1 ? "reading" : "readings",
                        thousands(automatic), scan_text);
}

std::string gmi_text(std::span<const TimeValue> readings, std::span<const TimeValue> automatic) {
    // Days are counted from the automatic readings, but the mean below uses every reading.
    const uint64_t days = distinct_days(automatic);
    // The empty check also keeps the division below away from zero.
    if (readings.empty() || days < 14) {
        return text::format(
            "GMI (estimated A1C) not shown: it needs at least {} days with automatic readings, and "
            "these dates have {}.",
            14, days);
    }
    const double mean =
        static_cast<double>(sum_of(readings)) / static_cast<double>(readings.size());
    // Example: a mean of 154 gives 6.99368, and ×10 rounds to 70 tenths.
    const double gmi = 3.31 + 0.02392 * mean;
    const int64_t tenths = units::saturating_whole(std::round(gmi * 10));
    return text::format("GMI (estimated A1C): {}, from the average of all readings over {} days.",
                        units::format_a1c(tenths), days);
}

std::string lows_summary(std::span<const TimeValue> automatic) {
    const std::vector<Low> lows = find_lows(automatic);
    if (lows.empty()) {
        return text::format("No lows (under {} for at least 15 minutes)", threshold_text());
    }
    WideSum total = 0;
    // Each low's length is end − start in minutes. Lows of 20 and 35 minutes give a total of 55
    // for rounded_average to split over 2.
    for (const Low& low : lows) total += static_cast<WideSum>(low.end) - low.start;
    return text::format("{} (under {} for at least 15 minutes), lasting {} on average",
                        text::count_text(lows.size(), "low", "lows"), threshold_text(),
                        timeutil::format_duration(stats::rounded_average(total, lows.size())));
}

SensorActiveCounts sensor_active_counts(const ReadingsStore& store,
                                        const DoctorReportOptions& options,
                                        std::span<const TimeValue> automatic) {
    // Unlike report_figures, this reads sensor times from the store again on each call.
    return active_counts(store::sensor_times(store), options, automatic);
}

std::optional<std::string> sensor_active_text(const ReadingsStore& store,
                                              const DoctorReportOptions& options,
                                              std::span<const TimeValue> automatic) {
    return active_text(sensor_active_counts(store, options, automatic));
}

std::vector<int64_t> days_without_readings(std::span<const TimeValue> readings, int64_t first_day,
                                           int64_t last_day) {
    std::vector<int64_t> days;
    // A reversed range has no days.
    if (last_day < first_day) return days;
    size_t next = 0;
    // Both lists move forward together, one pass each. The loop breaks at last_day before ++day,
    // so a last_day at the int64 maximum can't overflow. Example: days 5 to 7 with readings on 5
    // and 7 give [6].
    for (int64_t day = first_day;; ++day) {
        while (next < readings.size() && timeutil::day_of(readings[next].time) < day) ++next;
        if (next == readings.size() || timeutil::day_of(readings[next].time) != day) {
            days.push_back(day);
        }
        if (day == last_day) break;
    }
    return days;
}

GapsInDates gaps_in_dates(const ReadingsStore& store, const DoctorReportOptions& options) {
    return gaps_touching(store::sensor_times(store), options);
}

// The pointers point into options.entries, so the options must outlive the result, and the
// ReportFigures that keeps it.
std::vector<const log::FoodLogEntry*> report_entries(const DoctorReportOptions& options) {
    std::vector<const log::FoodLogEntry*> kept;
    for (const log::FoodLogEntry& entry :
         in_dates<log::FoodLogEntry>(options.entries, options.first_day, options.last_day)) {
        if (options.word && !meals::find_word(entry.text, *options.word)) continue;
        kept.push_back(&entry);
    }
    return kept;
}

std::string report_file_name(int64_t first_day, int64_t last_day) {
    const timeutil::CivilDate a = timeutil::civil_from_days(first_day);
    const timeutil::CivilDate b = timeutil::civil_from_days(last_day);
    const std::string_view month_a = timeutil::month_name(a.month);
    const std::string_view month_b = timeutil::month_name(b.month);
    // A single day gives "<month> <day> <year>". Days in one month give "<month> <d1> to <d2>
    // <year>". The month is repeated only across months, and the year only across years.
    if (a == b) return text::format("Doctor report {} {} {}", month_a, a.day, a.year);
    if (a.year == b.year && a.month == b.month) {
        return text::format("Doctor report {} {} to {} {}", month_a, a.day, b.day, a.year);
    }
    if (a.year == b.year) {
        return text::format("Doctor report {} {} to {} {} {}", month_a, a.day, month_b, b.day,
                            a.year);
    }
    return text::format("Doctor report {} {} {} to {} {} {}", month_a, a.day, a.year, month_b,
                        b.day, b.year);
}

DayRange days_through(uint64_t days, MinuteStamp stamp) {
    const int64_t last = timeutil::day_of(stamp);
    // Example: 7 days through a stamp on day 100 gives 94 to 100. 0 days gives first = last + 1, a
    // range that total_days_of counts as 0. The first day saturates at the int64 minimum.
    const WideSum first = static_cast<WideSum>(last) - static_cast<WideSum>(days) + 1;
    const WideSum lowest = std::numeric_limits<int64_t>::min();
    return DayRange{
        first < lowest ? std::numeric_limits<int64_t>::min() : static_cast<int64_t>(first), last};
}

std::string spreadsheet_text(std::span<const TimeValueKind> readings, bool with_kind) {
    std::string out = text::format("Date,Time,Glucose ({})", units::unit_word());
    if (with_kind) out += ",Kind";
    // Rows end in CRLF, as the header does. The date is written month/day/year.
    out += "\r\n";
    // Reserved only after the header is written; about 40 bytes per row.
    out.reserve(readings.size() * 40);
    for (const TimeValueKind& reading : readings) {
        const timeutil::CivilDate date = timeutil::civil_from_days(timeutil::day_of(reading.time));
        std::string glucose = units::format_glucose(reading.glucose);
        // Readings past the sensor's limits keep their value but say which limit it was.
        if (reading.kind == ReadingKind::automatic_high) {
            glucose = text::format("High (above {})", glucose);
        } else if (reading.kind == ReadingKind::automatic_low) {
            glucose = text::format("Low (below {})", glucose);
        }
        out += text::format("{}/{}/{},{},{}", date.month, date.day, date.year,
                            timeutil::format_time(reading.time), glucose);
        if (with_kind) {
            out += ',';
            out += store::kind_name(reading.kind);
        }
        out += "\r\n";
    }
    return out;
}

// Coefficient of variation in tenths of a percent: the population standard deviation ÷ mean ×
// 1000, rounded. Example: mean 150 and deviation 45 give 300, shown as "30.0". No readings, or a
// mean of 0, leave tenths at 0.
std::string variability_figure(std::span<const TimeValue> automatic) {
    int64_t tenths = 0;
    if (!automatic.empty()) {
        const double m = static_cast<double>(automatic.size());
        const double mean = static_cast<double>(sum_of(automatic)) / m;
        double squares = 0;
        for (const auto& reading : automatic) {
            const double difference = static_cast<double>(reading.glucose) - mean;
            squares += difference * difference;
        }
        const double rounded = std::round(std::sqrt(squares / m) / mean * 1000);
        // 2^63 is exact as a double; anything from there on, infinite or not a
        // number has no whole-number figure.
        if (std::isfinite(rounded) && rounded < 9223372036854775808.0 &&
            rounded >= -9223372036854775808.0) {
            tenths = static_cast<int64_t>(rounded);
        }
    }
    // Negated in unsigned arithmetic, so even the int64 minimum has a magnitude.
    const uint64_t magnitude =
        tenths < 0 ? uint64_t{0} - static_cast<uint64_t>(tenths) : static_cast<uint64_t>(tenths);
    return text::format("{}{}.{}", tenths < 0 ? "-" : "", magnitude / 10, magnitude % 10);
}

std::array<Band, band_count> time_in_range(std::span<const TimeValue> automatic) {
    std::array<Band, band_count> bands{};
    const auto& labels = units::is_mmol() ? mmol_labels : mg_dl_labels;
    for (size_t i = 0; i < band_count; ++i) bands[i].label = labels[i];
    // Each band's count comes from band_of; each share is that count out of all automatic
    // readings.
    for (const auto& reading : automatic) ++bands[band_of(reading.glucose)].count;
    for (Band& band : bands) band.share = stats::percent(band.count, automatic.size());
    return bands;
}

ReportFigures report_figures(const ReadingsStore& store, const DoctorReportOptions& options) {
    // Each figure is computed only when its option is on. Everything else keeps its default, and
    // page_figures and preview_text read only what their options enabled.
    ReportFigures figures;
    // Every list below comes from this one sorted copy of the store, which
    // is most of the work for years of readings.
    const std::vector<TimeValueKind> all = store::time_value_kinds(store);
    const auto kept = in_dates<TimeValueKind>(all, options.first_day, options.last_day);
    figures.with_kinds.assign(kept.begin(), kept.end());
    figures.readings = pairs_of(figures.with_kinds);
    figures.automatic = keep_sensor_readings(figures.with_kinds);
    figures.total_days = total_days_of(options.first_day, options.last_day);
    figures.days_text = days_text_of(options);
    // Taken from the whole store, not the dates, so the preview can name the newest reading when
    // the dates hold none.
    if (!all.empty()) figures.newest = TimeValue{all.back().time, all.back().glucose};
    // Readings around a meal come from the whole store, so an entry near the edge of the dates
    // still finds readings outside them.
    if (options.meals) figures.all_pairs = pairs_of(all);
    if (options.meals) figures.entries = report_entries(options);
    // With no readings in the dates, every figure below stays unset. report_html then skips
    // page_figures, and preview_text takes its n == 0 branch.
    if (figures.readings.empty()) return figures;

    const auto& readings = figures.readings;
    const auto& automatic = figures.automatic;
    if (options.average) figures.average = stats::average_glucose(readings);
    if (options.gmi) figures.gmi = gmi_text(readings, automatic);
    if (options.time_in_range) figures.bands = time_in_range(automatic);
    if (options.variability) figures.variability = variability_figure(automatic);
    if (options.lows) {
        figures.lows = find_lows(automatic);
        figures.lows_summary = lows_summary(automatic);
    }
    if (options.highest_lowest) {
        figures.highest = stats::first_highest(readings);
        figures.lowest = stats::first_lowest(readings);
    }
    if (options.data_amount) {
        // Counted from every reading, so a day with only a finger stick still counts as having
        // readings.
        figures.days_without = days_without_readings(readings, options.first_day, options.last_day);
        // Built from the same sorted copy, which matches store::sensor_times without a second pass
        // over the store.
        const std::vector<MinuteStamp> sensor_times = sensor_times_of(all);
        figures.sensor_active = active_text(active_counts(sensor_times, options, automatic));
        figures.gaps = gaps_touching(sensor_times, options);
        if (!figures.gaps.positions.empty()) figures.mentions = gaps::food_log_sensor_mentions();
    }
    if (options.how_taken) figures.kind_breakdown = kind_breakdown(figures.with_kinds);
    return figures;
}

// Only these four characters are replaced; every other byte, including UTF-8 sequences, is copied
// unchanged.
std::string escape_html(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

namespace {

// Embedded so that the saved page stands alone. The print rules keep headings with what follows
// them and tables on one page.
constexpr std::string_view style_block =
    "<style>\n"
    "body { font-family: \"Segoe UI\", Arial, sans-serif; font-size: 12pt; line-height: 1.4; "
    "max-width: 46em; margin: 2em auto; padding: 0 1em; color: #000; background: #fff; }\n"
    "h1 { font-size: 1.6em; margin-bottom: 0.5em; }\n"
    "h2 { font-size: 1.25em; margin-top: 1.5em; border-bottom: 1px solid #999; }\n"
    "table { border-collapse: collapse; margin: 0.5em 0 1em; }\n"
    "caption { text-align: left; font-weight: bold; padding-bottom: 0.3em; }\n"
    "th, td { border: 1px solid #555; padding: 0.3em 0.7em; text-align: left; vertical-align: "
    "top; }\n"
    "thead th { background: #eee; }\n"
    "footer { margin-top: 2em; font-size: 0.9em; border-top: 1px solid #999; padding-top: 0.5em; "
    "}\n"
    "@media print { body { margin: 0; max-width: none; } h2 { page-break-after: avoid; } table { "
    "page-break-inside: avoid; } }\n"
    "</style>\n";

// The page is built a line at a time; every line ends in one LF.
class Page {
public:
    // A call with only a text picks this non-template overload, so braces in it are written as
    // they are rather than read as a pattern.
    void line(std::string_view text) {
        out_ += text;
        out_ += '\n';
    }
    template <typename... Args>
    void line(std::string_view pattern, const Args&... args) {
        line(text::format(pattern, args...));
    }
    // No newline is added; style_block already ends in one.
    void raw(std::string_view text) { out_ += text; }
    // Moves the buffer out, so it is meant to be called once, at the end.
    std::string take() { return std::move(out_); }

private:
    std::string out_;
};

std::string glucose_cell(const ReadingsStore& store, const TimeValue& reading) {
    // The wording comes from the store, given both the time and the value, and is then escaped.
    return escape_html(store::glucose_text(store, reading.time, reading.glucose));
}

void page_about(Page& page, const DoctorReportOptions& options, const ReportFigures& figures,
                std::string_view dates, MinuteStamp now) {
    page.line("<table>");
    page.line("<caption>About this report</caption>");
    page.line("<tbody>");
    const std::string_view name = unicode::trim(options.name);
    // Name and date of birth rows appear only when they are not blank after trimming.
    if (!name.empty()) {
        page.line(R"(<tr><th scope="row">Name</th><td>{}</td></tr>)", escape_html(name));
    }
    const std::string_view birth = unicode::trim(options.birth_date);
    if (!birth.empty()) {
        page.line(R"(<tr><th scope="row">Date of birth</th><td>{}</td></tr>)", escape_html(birth));
    }
    page.line(R"(<tr><th scope="row">Dates</th><td>{} ({})</td></tr>)", escape_html(dates),
              figures.days_text);
    page.line(R"(<tr><th scope="row">Readings</th><td>{}</td></tr>)",
              thousands(figures.readings.size()));
    page.line(R"(<tr><th scope="row">Report made</th><td>{}</td></tr>)",
              escape_html(text::format("{} at {}", timeutil::format_date(timeutil::day_of(now)),
                                       timeutil::format_time(now))));
    page.line("</tbody>");
    page.line("</table>");
}

void page_figures(Page& page, const ReadingsStore& store, const DoctorReportOptions& options,
                  const ReportFigures& figures, std::string_view spreadsheet_name) {
    const std::string_view unit = units::unit_word();
    // Time in range, variability and lows need automatic readings. Without them, each section
    // states why it is empty instead.
    const bool any_automatic = !figures.automatic.empty();
    if (options.average) {
        page.line("<h2>Average glucose</h2>");
        page.line("<p>{}, from {} readings.</p>", units::format_glucose_with_unit(figures.average),
                  thousands(figures.readings.size()));
    }
    if (options.gmi) {
        page.line("<h2>GMI (estimated A1C)</h2>");
        page.line("<p>{}</p>", escape_html(figures.gmi));
    }
    if (options.time_in_range) {
        page.line("<h2>Time in range</h2>");
        if (any_automatic) {
            page.line("<table>");
            page.line(
                "<caption>Share of the {} automatic sensor readings in each range, in {}. Scans "
                "and finger sticks are not counted.</caption>",
                thousands(figures.automatic.size()), unit);
            page.line(
                R"(<thead><tr><th scope="col">Range</th><th scope="col">Share</th><th scope="col">Readings</th></tr></thead>)");
            page.line("<tbody>");
            for (const Band& band : figures.bands) {
                page.line(R"(<tr><th scope="row">{}</th><td>{}%</td><td>{}</td></tr>)", band.label,
                          band.share, thousands(band.count));
            }
            page.line("</tbody>");
            page.line("</table>");
        } else {
            page.line(
                "<p>There are no automatic sensor readings in these dates, so time in range cannot "
                "be worked out.</p>");
        }
    }
    if (options.variability) {
        page.line("<h2>Glucose variability</h2>");
        if (any_automatic) {
            page.line(
                "<p>{}% coefficient of variation, from the automatic sensor readings. The usual "
                "goal is 36% or less.</p>",
                figures.variability);
        } else {
            page.line(
                "<p>There are no automatic sensor readings in these dates, so it cannot be worked "
                "out.</p>");
        }
    }
    if (options.lows) {
        page.line("<h2>Lows</h2>");
        if (any_automatic) {
            page.line(
                "<p>{}. A low starts when glucose stays under {} for at least 15 minutes and ends "
                "when it is back at {} or more for at least 15 minutes, from the automatic sensor "
                "readings.</p>",
                escape_html(figures.lows_summary), units::format_glucose_with_unit(low_threshold),
                threshold_text());
            if (!figures.lows.empty()) {
                page.line("<table>");
                page.line(
                    R"(<thead><tr><th scope="col">Started</th><th scope="col">Lasted</th><th scope="col">Lowest ({})</th></tr></thead>)",
                    unit);
                page.line("<tbody>");
                for (const Low& low : figures.lows) {
                    const auto lowest = lowest_of(figures.automatic, low);
                    page.line(
                        "<tr><td>{}</td><td>{}</td><td>{}</td></tr>",
                        escape_html(timeutil::format_date_time(low.start)),
                        escape_html(timeutil::format_duration(static_cast<int64_t>(
                            static_cast<uint64_t>(low.end) - static_cast<uint64_t>(low.start)))),
                        lowest ? glucose_cell(store, *lowest) : std::string());
                }
                page.line("</tbody>");
                page.line("</table>");
            }
        } else {
            page.line(
                "<p>There are no automatic sensor readings in these dates, so lows cannot be "
                "counted.</p>");
        }
    }
    // Without both readings, the section is left out entirely, heading included.
    if (options.highest_lowest && figures.highest && figures.lowest) {
        page.line("<h2>Highest and lowest readings</h2>");
        page.line("<table>");
        page.line(
            R"(<thead><tr><th scope="col">Reading</th><th scope="col">Glucose ({})</th><th scope="col">Date</th><th scope="col">Time</th></tr></thead>)",
            unit);
        page.line("<tbody>");
        const std::pair<std::string_view, TimeValue> rows[] = {{"Highest", *figures.highest},
                                                               {"Lowest", *figures.lowest}};
        for (const auto& [label, reading] : rows) {
            page.line(R"(<tr><th scope="row">{}</th><td>{}</td><td>{}</td><td>{}</td></tr>)", label,
                      glucose_cell(store, reading),
                      escape_html(timeutil::format_date(timeutil::day_of(reading.time))),
                      escape_html(timeutil::format_time(reading.time)));
        }
        page.line("</tbody>");
        page.line("</table>");
    }
    if (options.data_amount) {
        page.line("<h2>How much data there is</h2>");
        // Days with readings = all days in the range − days without any.
        page.line("<p>{} of {} had readings.</p>", figures.total_days - figures.days_without.size(),
                  figures.days_text);
        if (!figures.days_without.empty()) {
            page.line("<p>No readings on:</p>");
            page.line("<ul>");
            for (int64_t day : figures.days_without) {
                page.line("<li>{}</li>", escape_html(timeutil::format_date(day)));
            }
            page.line("</ul>");
        }
        if (figures.sensor_active) page.line("<p>{}</p>", escape_html(*figures.sensor_active));
        if (!figures.gaps.positions.empty()) {
            page.line("<p>Gaps of more than an hour with no readings:</p>");
            page.line("<ul>");
            for (size_t position : figures.gaps.positions) {
                const gaps::Gap& gap = figures.gaps.gaps[position];
                page.line("<li>From {} to {}.{}</li>",
                          escape_html(timeutil::format_date_time(gap.start)),
                          escape_html(timeutil::format_date_time(gap.end)),
                          escape_html(gaps::explain_gap(figures.gaps.gaps, position,
                                                        figures.mentions, "the")));
            }
            page.line("</ul>");
        } else {
            page.line("<p>There were no gaps of more than an hour with no readings.</p>");
        }
    }
    if (options.how_taken) {
        page.line("<h2>How each reading was taken</h2>");
        page.line(
            "<p>{}. Automatic readings are taken by the sensor every few minutes; scans are times "
            "the patient checked their reading in the Libre app; finger sticks are blood glucose "
            "meter readings the patient typed in. The spreadsheet file, {}, says which each "
            "reading is.</p>",
            escape_html(figures.kind_breakdown), escape_html(spreadsheet_name));
    }
}

void page_meals(Page& page, const ReadingsStore& store, const DoctorReportOptions& options,
                const ReportFigures& figures) {
    page.line("<h2>Meals and medication</h2>");
    // Escaped here because word_part returns the user's word raw.
    const std::string word = escape_html(word_part(options));
    if (figures.entries.empty()) {
        page.line("<p>There are no entries{} in the patient's food log in these dates.</p>", word);
        return;
    }
    page.line(
        "<p>{} from the patient's food log{}, in the patient's own words. Each reading is the one "
        "closest to that time, within 10 minutes.</p>",
        text::count_text(figures.entries.size(), "entry", "entries"), word);
    // labels[i] names slots[i]; the two arrays must stay in the same order.
    static constexpr std::string_view labels[] = {
        "About 30 minutes before", "At the entry",        "About 1 hour after",
        "About 2 hours after",     "About 3 hours after", "Highest in the 3 hours after"};
    std::optional<meals::AroundSlot> previous_highest;
    for (const log::FoodLogEntry* entry : figures.entries) {
        const int64_t day = timeutil::day_of(entry->time);
        page.line("<h3>{} at {}</h3>", escape_html(timeutil::format_date(day)),
                  escape_html(timeutil::format_time(entry->time)));
        const std::string_view words = unicode::trim(entry->text);
        if (words.empty()) {
            page.line("<p>(No words were written under this time.)</p>");
        } else {
            page.line("<p>{}</p>", escape_html(words));
        }
        // Searches all_pairs, which covers the whole store (see report_figures).
        const meals::GlucoseAround around = meals::glucose_around(figures.all_pairs, entry->time);
        page.line("<table>");
        page.line(
            R"(<thead><tr><th scope="col">When</th><th scope="col">Glucose ({})</th><th scope="col">Reading taken</th></tr></thead>)",
            units::unit_word());
        page.line("<tbody>");
        const meals::AroundSlot* slots[] = {&around.before,      &around.at,
                                            &around.one_hour,    &around.two_hours,
                                            &around.three_hours, &around.highest};
        for (size_t i = 0; i < std::size(slots); ++i) {
            const meals::AroundSlot& slot = *slots[i];
            if (!slot.found) {
                page.line(R"(<tr><th scope="row">{}</th><td>No reading</td><td></td></tr>)",
                          labels[i]);
                continue;
            }
            page.line(R"(<tr><th scope="row">{}</th><td>{}</td><td>{}</td></tr>)", labels[i],
                      glucose_cell(store, TimeValue{slot.time, slot.glucose}),
                      escape_html(stats::time_relative_to_day(slot.time, day)));
        }
        page.line("</tbody>");
        page.line("</table>");
        // The same reading, by time and value, is the highest for two entries in a row only when
        // their 3-hour windows overlap.
        if (previous_highest && around.highest.found && previous_highest->found &&
            previous_highest->time == around.highest.time &&
            previous_highest->glucose == around.highest.glucose) {
            page.line(
                "<p>Note: the highest reading is the same as for the entry before, because their 3 "
                "hours overlap.</p>");
        }
        // Updated even when no highest reading was found. The next entry then sees found false and
        // gets no note.
        previous_highest = around.highest;
        if (const log::FoodLogEntry* next = next_entry_after(options, entry->time)) {
            // 180 minutes: another entry logged within this entry's 3-hour window.
            if (auto minutes = minutes_within(entry->time, next->time, 180)) {
                page.line("<p>Note: another entry was logged {} later.</p>",
                          escape_html(timeutil::format_duration(*minutes)));
            }
        }
    }
}

}  // namespace

std::string report_html(const ReadingsStore& store, const DoctorReportOptions& options,
                        MinuteStamp now, std::string_view spreadsheet_name) {
    // Every figure is computed before any HTML is written. The sections below only read them.
    const ReportFigures figures = report_figures(store, options);
    const std::string dates = text::format("{} to {}", timeutil::format_date(options.first_day),
                                           timeutil::format_date(options.last_day));
    Page page;
    page.line("<!DOCTYPE html>");
    page.line(R"(<html lang="en">)");
    page.line("<head>");
    page.line(R"(<meta charset="utf-8">)");
    page.line("<title>Glucose report, {}</title>", escape_html(dates));
    page.raw(style_block);
    page.line("</head>");
    page.line("<body>");
    page.line("<h1>Glucose report</h1>");
    page_about(page, options, figures, dates, now);
    // The meals section is still written when the dates hold no readings; it states what it has.
    if (!figures.readings.empty()) page_figures(page, store, options, figures, spreadsheet_name);
    if (options.meals) page_meals(page, store, options, figures);

    const std::string_view note = unicode::trim(options.note);
    if (!note.empty()) {
        page.line("<h2>Note from the patient</h2>");
        // Each line of the note that isn't blank becomes its own paragraph. Blank lines only
        // separate paragraphs.
        utf8::for_each_line(note, [&](const utf8::Line& line) {
            const std::string_view words = unicode::trim(line.text);
            if (!words.empty()) page.line("<p>{}</p>", escape_html(words));
        });
    }

    page.line("<footer>");
    page.line(
        "<p>Made with Tavelin. It shows the readings that were imported into the program, as "
        "facts, without interpretation. Every reading in these dates is also in the spreadsheet "
        "file {}.</p>",
        escape_html(spreadsheet_name));
    page.line("</footer>");
    page.line("</body>");
    page.line("</html>");
    return page.take();
}

std::string preview_text(const ReadingsStore& store, const DoctorReportOptions& options,
                         SensorKind kind) {
    // The same figures as report_html, written as unescaped plain lines for the screen.
    const ReportFigures figures = report_figures(store, options);
    const uint64_t n = figures.readings.size();
    const uint64_t m = figures.automatic.size();
    std::string out;
    auto line = [&out](std::string_view text) {
        out += text;
        out += '\n';
    };

    line(text::format("Report for {} to {}, {}.", timeutil::format_date(options.first_day),
                      timeutil::format_date(options.last_day), figures.days_text));
    const std::string_view name = unicode::trim(options.name);
    line(text::format("Name: {}.", name.empty() ? "none given" : name));
    const std::string_view birth = unicode::trim(options.birth_date);
    line(text::format("Date of birth: {}.", birth.empty() ? "none given" : birth));

    // No readings in the dates: either point to the newest reading, or, when the store is empty,
    // to the export file that kind of sensor produces.
    if (n == 0) {
        if (figures.newest) {
            line(text::format(
                "There are no readings in these dates. Your newest reading is from {}. Choose "
                "other dates, or import a newer file.",
                timeutil::format_date_time(figures.newest->time)));
        } else {
            line(text::format("You have no saved readings yet. Import a {} first.",
                              sensor::export_file(kind)));
        }
    } else {
        // Completes the sentences below, e.g. "Time in range: there are no automatic readings in
        // these dates, so it cannot be worked out."
        const std::string no_automatic = "there are no automatic readings in these dates, so";
        if (options.average) {
            line(text::format("Average glucose: {}, from {}.",
                              units::format_glucose(figures.average),
                              text::count_text(n, "reading", "readings")));
        }
        if (options.gmi) line(figures.gmi);
        if (options.time_in_range) {
            if (m > 0) {
                std::vector<std::string> bands;
                for (const Band& band : figures.bands) {
                    bands.push_back(text::format("{}: {}%.", band.label, band.share));
                }
                line(text::format("Time in range, from {}: {}",
                                  text::count_text(m, "automatic reading", "automatic readings"),
                                  joined(bands, " ")));
            } else {
                line(text::format("Time in range: {} it cannot be worked out.", no_automatic));
            }
        }
        if (options.variability) {
            if (m > 0) {
                line(text::format("Glucose variability: {}% (the usual goal is 36% or less).",
                                  figures.variability));
            } else {
                line(
                    text::format("Glucose variability: {} it cannot be worked out.", no_automatic));
            }
        }
        if (options.lows) {
            if (m > 0) {
                line(figures.lows_summary + ".");
            } else {
                line(text::format("Lows: {} they cannot be counted.", no_automatic));
            }
        }
        if (options.highest_lowest && figures.highest && figures.lowest) {
            const std::pair<std::string_view, TimeValue> rows[] = {{"Highest", *figures.highest},
                                                                   {"Lowest", *figures.lowest}};
            for (const auto& [label, reading] : rows) {
                line(text::format("{}: {} at {} on {}.", label,
                                  store::glucose_text(store, reading.time, reading.glucose),
                                  timeutil::format_time(reading.time),
                                  timeutil::format_date(timeutil::day_of(reading.time))));
            }
        }
        if (options.data_amount) {
            // The same arithmetic as the HTML data section.
            const uint64_t with_readings = figures.total_days - figures.days_without.size();
            if (figures.days_without.empty()) {
                line(text::format("How much data: {} of {} had readings.", with_readings,
                                  figures.days_text));
            } else {
                std::vector<std::string> days;
                for (int64_t day : figures.days_without) days.push_back(timeutil::format_date(day));
                line(text::format("How much data: {} of {} had readings. No readings on: {}.",
                                  with_readings, figures.days_text, joined(days, "; ")));
            }
            if (figures.sensor_active) line(*figures.sensor_active);
            const auto& positions = figures.gaps.positions;
            if (positions.empty()) {
                line("No gaps of more than an hour with no readings.");
            } else {
                line(text::format("{} of more than an hour with no readings:",
                                  text::count_text(positions.size(), "gap", "gaps")));
                for (size_t position : positions) {
                    const gaps::Gap& gap = figures.gaps.gaps[position];
                    line(text::format(
                        "From {} to {}.{}", timeutil::format_date_time(gap.start),
                        timeutil::format_date_time(gap.end),
                        gaps::explain_gap(figures.gaps.gaps, position, figures.mentions, "your")));
                }
            }
        }
        if (options.how_taken) {
            line(text::format(
                "How each reading was taken: {}. The spreadsheet file will say which each reading "
                "is.",
                figures.kind_breakdown));
        }
    }

    // Shown even when there are no readings, so the preview always says which sections the options
    // leave out.
    const std::vector<std::string_view> left_out = left_out_sections(options);
    if (!left_out.empty()) {
        line(text::format("Not included: {}.", joined(left_out, ", ")));
    }

    if (!options.meals) {
        line("Meals and medication section: not included.");
    } else {
        const uint64_t k = figures.entries.size();
        const std::string word = word_part(options);
        if (k > 0) {
            line(text::format(
                "Meals and medication section: {}{}, each with your own words and the readings "
                "around it.",
                text::count_text(k, "food log entry", "food log entries"), word));
        } else {
            line(text::format(
                "Meals and medication section: there are no food log entries{} in these dates, so "
                "it will say so.",
                word));
        }
        // Mentioned only when the meals section is on.
        if (options.unread_count > 0) {
            line(text::format(
                "{} in your food log could not be read and will be left out. Meals and responses "
                "lists them.",
                text::count_text(options.unread_count, "entry", "entries")));
        }
    }

    const std::string_view note = unicode::trim(options.note);
    line(note.empty() ? std::string("Note for your doctor: none.")
                      : text::format("Note for your doctor: {}", note));
    // A blank line separates the summary from the save hint.
    line("");
    if (n > 0) {
        line(text::format(
            "Nothing has been saved yet. Press Save report to save the report and a spreadsheet "
            "file of the {}.",
            text::count_text(n, "reading", "readings")));
    } else {
        line("Nothing was saved.");
    }
    return out;
}

}  // namespace tavelin::doctor
