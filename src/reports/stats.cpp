/*
 * Shared exact arithmetic for the report summaries. Sums are taken in the 128-bit WideSum and
 * averages rounded half up, and percent rounds each share on its own. The first highest and lowest
 * positions come from the header's find_extremes. nearest_within_limit bisects time-sorted pairs
 * and refuses anything more than nearest_limit_minutes away.
 */
#include "reports/stats.h"

#include <algorithm>

namespace tavelin::stats {

int64_t rounded_average(WideSum sum, uint64_t count) {
    if (count == 0) return 0;
    const WideSum n = static_cast<WideSum>(count);
    // Adding n to 2 × sum adds half the divisor: a sum of 5 over 2 readings gives 12 / 4 = 3, so
    // 2.5 rounds to 3.
    const WideSum numerator = n + 2 * sum;
    const WideSum denominator = 2 * n;
    // Rounded down, not toward zero: a negative average must round its halves
    // up like a positive one.
    WideSum quotient = numerator / denominator;
    // Division truncates toward zero: a sum of −4 over 3 gives −5 / 6 = 0 with remainder −5, so
    // this step makes −1, as −1.33 rounds.
    if (numerator % denominator != 0 && numerator < 0) --quotient;
    return static_cast<int64_t>(quotient);
}

int64_t average_glucose(std::span<const store::TimeValue> pairs) {
    WideSum sum = 0;
    for (const auto& pair : pairs) sum += pair.glucose;
    return rounded_average(sum, pairs.size());
}

uint64_t percent(uint64_t part, uint64_t whole) {
    if (whole == 0) return 0;
    // part is widened before × 100 so a large count cannot overflow; 1 of 3 gives 101 / 3 = 33,
    // and 2 of 3 gives 201 / 3 = 67.
    const WideSum wide = static_cast<WideSum>(part) * 100 + whole / 2;
    return static_cast<uint64_t>(wide / whole);
}

std::optional<store::TimeValue> first_highest(std::span<const store::TimeValue> pairs) {
    auto found = find_extremes(pairs);
    if (!found) return std::nullopt;
    return pairs[found->highest];
}

std::optional<store::TimeValue> first_lowest(std::span<const store::TimeValue> pairs) {
    auto found = find_extremes(pairs);
    if (!found) return std::nullopt;
    return pairs[found->lowest];
}

std::optional<size_t> nearest_within_limit(std::span<const store::TimeValue> pairs,
                                           MinuteStamp target) {
    if (pairs.empty()) return std::nullopt;
    auto after = std::lower_bound(
        pairs.begin(), pairs.end(), target,
        [](const store::TimeValue& pair, MinuteStamp value) { return pair.time < value; });
    const size_t k = static_cast<size_t>(after - pairs.begin());
    size_t candidate = k > 0 ? k - 1 : 0;
    // Differences as 128 bits: stamps from a file can sit anywhere in int64.
    auto distance = [&](size_t index) {
        WideSum d = static_cast<WideSum>(pairs[index].time) - target;
        return d < 0 ? -d : d;
    };
    // Times 100 and 110 with target 105 tie at 5 and keep 100; k equals candidate only when k is
    // 0, and k equals the size when every pair is earlier than the target.
    if (k < pairs.size() && k != candidate && distance(k) < distance(candidate)) candidate = k;
    if (distance(candidate) > nearest_limit_minutes) return std::nullopt;
    return candidate;
}

std::string time_relative_to_day(MinuteStamp stamp, int64_t day) {
    if (timeutil::day_of(stamp) == day) return timeutil::format_time(stamp);
    return timeutil::format_date_time(stamp);
}

}  // namespace tavelin::stats
