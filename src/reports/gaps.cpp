/*
 * Finds pauses of more than an hour between consecutive reading stamps and builds an explanatory
 * sentence for each such gap. A daylight-saving note comes first when the clock went forward
 * inside a gap shorter than a day; if that shift accounts for the gap, the note stands alone.
 * Otherwise the sentence gives sensor-change timing from earlier gaps and food-log entries
 * mentioning "sensor" or "sensors" within three hours of the gap, falling back to a general
 * sentence. Mentions come either from given entries or from reading the food log.
 */
#include "reports/gaps.h"

#include <optional>

#include "data/log_file.h"
#include "foundation/question.h"
#include "foundation/text_format.h"
#include "reports/reading_stats.h"
#include "reports/sensor_kinds.h"
#include "reports/stats.h"

namespace tavelin::gaps {

namespace {

// A pause of more than 60 minutes is a gap; the same limit decides whether a clock change alone
// explains one.
constexpr int64_t longest_pause = 60;
// Mentions up to 180 minutes before a gap's start or after its end count as near it.
constexpr int64_t mention_reach = 180;

constexpr std::string_view general_sentence =
    "Gaps can have several causes, such as a sensor change, a sensor problem, or the phone "
    "being too far from the sensor.";

// The daylight-saving sentence and the minutes that really passed, when the
// clock went forward inside the gap.
struct DaylightNote {
    std::string sentence;
    int64_t real_minutes = 0;
};

std::optional<DaylightNote> daylight_note(const Gap& gap) {
    // Unsigned: a gap across the whole stamp range must not wrap to a short one.
    const uint64_t length = static_cast<uint64_t>(gap.end) - static_cast<uint64_t>(gap.start);
    // Gaps of a day or longer never get a daylight note.
    if (length >= static_cast<uint64_t>(timeutil::minutes_per_day)) return std::nullopt;
    // A gap crossing a new year checks the clock change of both years.
    const int64_t first_year = timeutil::civil_from_days(timeutil::day_of(gap.start)).year;
    const int64_t last_year = timeutil::civil_from_days(timeutil::day_of(gap.end)).year;
    for (int64_t year = first_year; year <= last_year; ++year) {
        std::optional<timeutil::DaylightStart> change = timeutil::daylight_start(year);
        // The change must fall strictly inside the gap, not on either end stamp.
        if (!change || change->stamp <= gap.start || change->stamp >= gap.end) continue;
        const int64_t shift = change->shift;
        // Example: a gap spanning 100 stamp minutes with a 60-minute shift really lasted 40; a
        // result below 1 is reported as 0.
        int64_t real = gap.end - gap.start - shift;
        if (real < 1) real = 0;
        std::string sentence = text::format(
            "The clock went forward {} for daylight saving time that night (going by this "
            "computer's time zone), so only about {} really passed between these readings.",
            shift == 60 ? std::string("an hour") : timeutil::format_duration(shift),
            timeutil::format_duration(real));
        return DaylightNote{std::move(sentence), real};
    }
    return std::nullopt;
}

// "it starts about 15 days after readings started again on ...", from the
// nearest earlier gap that ended about one sensor's wear before this one.
std::string timing_clause(std::span<const Gap> gaps, size_t index) {
    const SensorKind kind = sensor::current_kind();
    const sensor::KindTiming& timing = sensor::timing(kind);
    const int64_t upper = sensor::change_upper_bound(kind);
    const MinuteStamp start = gaps[index].start;
    // Walks back from index - 1 to 0, so the nearest earlier gap that fits wins.
    for (size_t j = index; j-- > 0;) {
        // Wide: stamps near the ends of the range must not wrap.
        const stats::WideSum after = stats::WideSum{start} - gaps[j].end;
        if (after >= timing.change_earliest && after <= upper) {
            return text::format("it starts about {} days after readings started again on {}",
                                timing.days_named, timeutil::format_date_time(gaps[j].end));
        }
    }
    return {};
}

// "7:05 PM", "7:05 PM and 8:10 PM", "7:05 PM, 8:10 PM and 9:00 PM".
std::string spoken_list(const std::vector<std::string>& items) {
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) {
        // With three items the second gets ", " and the third " and ", giving "a, b and c".
        if (i > 0) out += i + 1 == items.size() ? " and " : ", ";
        out += items[i];
    }
    return out;
}

std::string mention_clause(std::span<const SensorMention> mentions, const Gap& gap,
                           std::string_view pronoun) {
    std::vector<SensorMention> near = mentions_near(mentions, gap);
    if (near.empty()) return {};
    std::string_view word = "sensors";
    for (const auto& mention : near) {
        // The singular is used if any near mention used it.
        if (mention.word == "sensor") word = "sensor";
    }
    return text::format("{} food log mentions \"{}\" at {}", pronoun, word,
                        spoken_list(mention_time_texts(near, gap)));
}

}  // namespace

std::vector<Gap> find_gaps(std::span<const MinuteStamp> times) {
    std::vector<Gap> found;
    for (size_t i = 1; i < times.size(); ++i) {
        // Unsigned, so that stamps far apart cannot overflow.
        const uint64_t pause =
            static_cast<uint64_t>(times[i]) - static_cast<uint64_t>(times[i - 1]);
        // Example: stamps 600 and 661 pause 61 minutes and form a gap; 600 and 660 do not.
        if (pause > longest_pause) found.push_back(Gap{times[i - 1], times[i]});
    }
    return found;
}

std::string explain_gap(std::span<const Gap> gaps, size_t index,
                        std::span<const SensorMention> mentions, std::string_view pronoun) {
    std::string out;
    // An index past the end yields only the general sentence, still with its leading space.
    if (index >= gaps.size()) return " " + std::string(general_sentence);
    const Gap& gap = gaps[index];
    if (std::optional<DaylightNote> daylight = daylight_note(gap)) {
        out = " " + daylight->sentence;
        // The clock change alone explains a gap that really lasted an hour or less.
        if (daylight->real_minutes <= longest_pause) return out;
    }
    const std::string timing = timing_clause(gaps, index);
    const std::string mentioned = mention_clause(mentions, gap, pronoun);
    // Every result starts with a space so it can be appended to the gap's own description.
    out += ' ';
    if (!timing.empty() && !mentioned.empty()) {
        out += text::format("This {}: {}, and {}.", sensor_change_phrase, timing, mentioned);
    } else if (!timing.empty() || !mentioned.empty()) {
        out +=
            text::format("This {}: {}.", sensor_change_phrase, timing.empty() ? mentioned : timing);
    } else {
        out += general_sentence;
    }
    return out;
}

std::vector<SensorMention> food_log_sensor_mentions() {
    DeclineAtOnce no_questions;
    report::ReadFoodLogResult read = report::read_food_log(no_questions);
    // An unreadable or absent log yields no mentions.
    if (!read.log) return {};
    return sensor_mentions(read.log->entries);
}

std::vector<SensorMention> sensor_mentions(std::span<const log::FoodLogEntry> entries) {
    std::vector<SensorMention> found;
    for (const auto& entry : entries) {
        // "sensor" is tried first, so each entry gives at most one mention and an entry holding
        // both words counts as singular.
        if (meals::find_word(entry.text, "sensor")) {
            found.push_back(SensorMention{entry.time, "sensor"});
        } else if (meals::find_word(entry.text, "sensors")) {
            found.push_back(SensorMention{entry.time, "sensors"});
        }
    }
    return found;
}

std::vector<SensorMention> mentions_near(std::span<const SensorMention> mentions, const Gap& gap) {
    std::vector<SensorMention> near;
    for (const auto& mention : mentions) {
        // Both bounds are inclusive.
        if (mention.time >= gap.start - mention_reach && mention.time <= gap.end + mention_reach) {
            near.push_back(mention);
        }
    }
    return near;
}

std::vector<std::string> mention_time_texts(std::span<const SensorMention> mentions,
                                            const Gap& gap) {
    std::vector<std::string> texts;
    // Each mention time is phrased relative to the day the gap starts on.
    const int64_t day = timeutil::day_of(gap.start);
    for (const auto& mention : mentions)
        texts.push_back(stats::time_relative_to_day(mention.time, day));
    return texts;
}

}  // namespace tavelin::gaps
