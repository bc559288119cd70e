// Small exact computations over readings that every summary shares, so that
// each one rounds, picks and names values the same way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "data/store.h"
#include "foundation/timeutil.h"

namespace tavelin::stats {

// A sum of readings: the store puts no limit on a value, so a 64-bit sum
// could overflow. (__extension__ keeps -Wpedantic quiet about the type.)
__extension__ typedef __int128 WideSum;

// (n + 2 × sum) / (2 × n) rounded down, so halves round up; count above 0.
// The result lies between the smallest and largest value summed, so it fits.
int64_t rounded_average(WideSum sum, uint64_t count);

// The rounded average of the values; 0 for none.
int64_t average_glucose(std::span<const store::TimeValue> pairs);

// (part × 100 + whole / 2) / whole: each share rounded on its own; 0 when
// whole is 0.
uint64_t percent(uint64_t part, uint64_t whole);

// The positions of the first highest and the first lowest value: a later
// value replaces one only when strictly greater (smaller), so the earliest of
// equal values is named.
struct Extremes {
    size_t highest = 0;
    size_t lowest = 0;
};

// Works on anything with a `glucose` member; none for an empty list.
template <class Items>
std::optional<Extremes> find_extremes(const Items& items) {
    std::optional<Extremes> found;
    size_t index = 0;
    for (const auto& item : items) {
        if (!found) {
            found = Extremes{index, index};
        } else {
            if (item.glucose > items[found->highest].glucose) found->highest = index;
            if (item.glucose < items[found->lowest].glucose) found->lowest = index;
        }
        ++index;
    }
    return found;
}

// The first highest and lowest pair; none for an empty list.
std::optional<store::TimeValue> first_highest(std::span<const store::TimeValue> pairs);
std::optional<store::TimeValue> first_lowest(std::span<const store::TimeValue> pairs);

// How far the nearest reading may lie from the moment asked about.
inline constexpr int64_t nearest_limit_minutes = 10;

// The position of the pair nearest to `target` among pairs sorted by time
// (one bisection): the last pair before it, unless the first pair at or after
// it is strictly nearer, so an equal distance keeps the earlier reading. None
// when there are no pairs or the nearest lies more than 10 minutes away.
std::optional<size_t> nearest_within_limit(std::span<const store::TimeValue> pairs,
                                           MinuteStamp target);

// The time of day when the stamp lies on `day`, else its date with time.
std::string time_relative_to_day(MinuteStamp stamp, int64_t day);

}  // namespace tavelin::stats
