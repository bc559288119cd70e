/*
 * Gives the doctor namespace its lows, sampling interval, day count and comma-grouped numbers, and
 * the meals namespace the readings nearest to set offsets around a moment and a whole-word search.
 * The readings functions expect pairs sorted by time: find_lows and distinct_days walk them once,
 * and glucose_around bisects them. find_lows asks sampling_interval how far to extend a low that
 * ends at a pause or at the last reading. glucose_around clamps its offsets with shifted and fills
 * each slot through nearest_slot. find_word lowers both texts once and tries word_at at every
 * position.
 */
#include "reports/reading_stats.h"

#include <algorithm>
#include <limits>
#include <optional>

#include "foundation/unicode.h"
#include "reports/stats.h"

namespace tavelin::doctor {

namespace {

// Consecutive times differ by at most the whole range of a stamp, which
// needs the unsigned type.
uint64_t minutes_between(MinuteStamp earlier, MinuteStamp later) {
    // Unsigned subtraction wraps modulo 2^64, so for a later stamp the result is exact even across
    // the whole range: the smallest stamp to the largest gives 2^64 - 1.
    return static_cast<uint64_t>(later) - static_cast<uint64_t>(earlier);
}

}  // namespace

int64_t sampling_interval(std::span<const store::TimeValue> pairs) {
    std::vector<uint64_t> differences;
    for (size_t i = 1; i < pairs.size(); ++i) {
        uint64_t difference = minutes_between(pairs[i - 1].time, pairs[i].time);
        // Repeated times give zero and are dropped, so duplicates cannot pull the middle down to
        // 5.
        if (difference > 0) differences.push_back(difference);
    }
    // Fewer than two distinct times leave nothing to measure.
    if (differences.empty()) return 5;
    // For an even count this is the upper of the two middle differences.
    auto middle = differences.begin() + static_cast<std::ptrdiff_t>(differences.size() / 2);
    std::nth_element(differences.begin(), middle, differences.end());
    // Example: differences 5, 5, 15 put 5 in the middle and give 5; differences 15, 15, 5 give 15.
    return *middle < 10 ? 5 : 15;
}

// Keeps at most one low open: it starts at a reading below low_threshold and ends at the first
// reading at or above it, or at a pause of more than 30 minutes.
std::vector<Low> find_lows(std::span<const store::TimeValue> pairs) {
    const int64_t interval = sampling_interval(pairs);
    std::vector<Low> closed;
    bool open = false;
    MinuteStamp open_start = 0;
    for (size_t i = 0; i < pairs.size(); ++i) {
        const store::TimeValue& pair = pairs[i];
        if (open) {
            const MinuteStamp previous = pairs[i - 1].time;
            // After a pause the loop falls through to the test below, so the current reading can
            // open a new low at once.
            if (minutes_between(previous, pair.time) > 30) {
                // A pause: the low ends one interval after its last reading.
                closed.push_back(Low{open_start, previous + interval});
                open = false;
            } else if (pair.glucose >= low_threshold) {
                // The end is the time of the first reading back at or above the threshold;
                // continue keeps that reading from being tested as the start of a new low.
                closed.push_back(Low{open_start, pair.time});
                open = false;
                continue;
            } else {
                continue;
            }
        }
        if (pair.glucose < low_threshold) {
            open = true;
            open_start = pair.time;
        }
    }
    // A low still open at the end lasts one interval past the last reading; open implies that
    // pairs is not empty.
    if (open) closed.push_back(Low{open_start, pairs.back().time + interval});

    std::vector<Low> merged;
    for (const Low& low : closed) {
        // Example: lows 0..20 and 30..50 are 10 minutes apart and become 0..50.
        if (!merged.empty() && low.start - merged.back().end < 15) {
            merged.back().end = low.end;
        } else {
            merged.push_back(low);
        }
    }
    // Length is checked after merging, so two short lows close together can survive as one. With a
    // 5-minute interval, 65 at 0 and 72 at 10 give a low of 0..10, which is dropped.
    std::erase_if(merged, [](const Low& low) { return low.end - low.start < 15; });
    return merged;
}

uint64_t distinct_days(std::span<const store::TimeValue> pairs) {
    uint64_t days = 0;
    std::optional<int64_t> last;
    for (const auto& pair : pairs) {
        int64_t day = timeutil::day_of(pair.time);
        // The empty optional makes the first reading count; on sorted input each day's readings
        // are adjacent, so counting changes of day counts days.
        if (last != day) ++days;
        last = day;
    }
    return days;
}

std::string thousands(uint64_t number) {
    std::string digits = std::to_string(number);
    std::string out;
    out.reserve(digits.size() + digits.size() / 3);
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes before each digit that has a multiple of 3 digits after it: for 1234567,
        // before positions 1 and 4.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

}  // namespace tavelin::doctor

namespace tavelin::meals {

namespace {

AroundSlot nearest_slot(std::span<const store::TimeValue> pairs, MinuteStamp target) {
    auto index = stats::nearest_within_limit(pairs, target);
    if (!index) return {};
    return AroundSlot{true, pairs[*index].time, pairs[*index].glucose};
}

}  // namespace

namespace {

// moment + minutes, held at the ends of the stamp range: a stamp near the
// limits must not wrap around to the other end.
MinuteStamp shifted(MinuteStamp moment, int64_t minutes) {
    MinuteStamp result = 0;
    // The GCC and Clang builtin reports overflow instead of wrapping; the sign of minutes tells
    // which end was passed.
    if (__builtin_add_overflow(moment, minutes, &result)) {
        return minutes < 0 ? std::numeric_limits<MinuteStamp>::min()
                           : std::numeric_limits<MinuteStamp>::max();
    }
    return result;
}

}  // namespace

GlucoseAround glucose_around(std::span<const store::TimeValue> pairs, MinuteStamp moment) {
    GlucoseAround around;
    around.before = nearest_slot(pairs, shifted(moment, -30));
    around.at = nearest_slot(pairs, moment);
    around.one_hour = nearest_slot(pairs, shifted(moment, 60));
    around.two_hours = nearest_slot(pairs, shifted(moment, 120));
    around.three_hours = nearest_slot(pairs, shifted(moment, 180));

    // A reading just before the moment that counts as "at" it opens the
    // window; one just after does not move it.
    const MinuteStamp first = around.at.found && around.at.time <= moment ? around.at.time : moment;
    // Likewise, a three-hour reading after moment + 180 stretches the end to it: 785 rather than
    // 780 for a moment of 600.
    const MinuteStamp last =
        around.three_hours.found && around.three_hours.time >= shifted(moment, 180)
            ? around.three_hours.time
            : shifted(moment, 180);
    auto by_time = [](const store::TimeValue& pair, MinuteStamp time) { return pair.time < time; };
    // lower_bound and upper_bound together keep the readings from first to last, both included;
    // they need pairs sorted by time.
    auto begin = std::lower_bound(pairs.begin(), pairs.end(), first, by_time);
    auto end = std::upper_bound(
        begin, pairs.end(), last,
        [](MinuteStamp time, const store::TimeValue& pair) { return time < pair.time; });
    auto window = std::span<const store::TimeValue>(begin, end);
    if (auto highest = stats::first_highest(window)) {
        around.highest = AroundSlot{true, highest->time, highest->glucose};
    }
    return around;
}

bool word_at(std::u32string_view text, std::u32string_view word, size_t position) {
    // Written as a subtraction so that position + word.size() cannot overflow.
    if (position > text.size() || text.size() - position < word.size()) return false;
    if (text.substr(position, word.size()) != word) return false;
    // A letter or digit next to the match on either side makes it part of a longer word; the
    // text's ends count as boundaries.
    if (position > 0 && unicode::is_alphanumeric(text[position - 1])) return false;
    const size_t after = position + word.size();
    return after >= text.size() || !unicode::is_alphanumeric(text[after]);
}

bool find_word(std::string_view text, std::string_view word) {
    const std::u32string wanted = unicode::full_lower_characters(unicode::trim(word));
    // A word that is empty after trimming, such as only spaces, matches nothing.
    if (wanted.empty()) return false;
    const std::u32string characters = unicode::full_lower_characters(text);
    if (wanted.size() > characters.size()) return false;
    // Tries each start where the word still fits; the first whole-word match ends the search.
    for (size_t i = 0; i + wanted.size() <= characters.size(); ++i) {
        if (word_at(characters, wanted, i)) return true;
    }
    return false;
}

}  // namespace tavelin::meals
