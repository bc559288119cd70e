/*
 * Keeps the unit choice and the target range as process-wide mirrors, formats whole mg/dL values
 * in the chosen unit, and reads typed values back into mg/dL. The flag is a lone atomic read with
 * relaxed order, since no other data is tied to it. The two ends of the range share a mutex.
 * Callers that need both the number and the unit word read the flag once and pass it to
 * format_in_unit or parse_in_unit. Typed mmol/L values go through parse_mmol, which multiplies by
 * 18 and rounds through saturating_whole.
 */
#include "foundation/units.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>

#include "foundation/numbers.h"
#include "foundation/text_format.h"
#include "foundation/unicode.h"

namespace tavelin::units {

namespace {

std::atomic<bool> mmol_flag{false};

// Both ends change together, so one lock keeps a reader from seeing a
// low from one setting and a high from another.
std::mutex range_lock;
TargetRange range_value;

}  // namespace

int64_t saturating_whole(double rounded) {
    // -2^63 and 2^63 are exact doubles; only the first fits in int64.
    if (std::isnan(rounded)) return 0;
    // 2^63 is one past int64's maximum, so any value at or above it is held at the maximum.
    if (rounded >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
    // -2^63 itself converts exactly; only values below it are held at the minimum.
    if (rounded < -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(rounded);
}

namespace {

std::string one_decimal(int64_t mg_dl) {
    return text::format("{:.1}", static_cast<double>(mg_dl) / mg_dl_per_mmol);
}

// The typed value by the given unit (read once by each caller).
std::optional<int64_t> parse_in_unit(std::string_view text, bool mmol) {
    // parse_mmol trims by itself, so only the mg/dL branch trims here.
    if (mmol) return parse_mmol(text);
    return numbers::parse_i64(unicode::trim(text));
}

}  // namespace

bool is_mmol() {
    return mmol_flag.load(std::memory_order_relaxed);
}

void set_mmol(bool on) {
    mmol_flag.store(on, std::memory_order_relaxed);
}

void set_target_range(int64_t low, int64_t high) {
    std::lock_guard guard(range_lock);
    range_value = TargetRange{low, high};
}

TargetRange target_range() {
    std::lock_guard guard(range_lock);
    return range_value;
}

std::string_view unit_word() {
    return is_mmol() ? "mmol/L" : "mg/dL";
}

std::string format_glucose(int64_t mg_dl) {
    return format_in_unit(mg_dl, is_mmol());
}

std::string format_glucose_with_unit(int64_t mg_dl) {
    // The flag is read once so the number and the unit word come from the same setting, even if
    // another thread changes it between the two.
    bool mmol = is_mmol();
    return text::format("{} {}", format_in_unit(mg_dl, mmol), mmol ? "mmol/L" : "mg/dL");
}

std::string format_mmol(int64_t mg_dl) {
    return one_decimal(mg_dl);
}

std::string format_in_unit(int64_t mg_dl, bool mmol) {
    return mmol ? one_decimal(mg_dl) : text::format("{}", mg_dl);
}

std::string format_difference(int64_t mg_dl) {
    if (is_mmol()) return text::format("{} mmol/L", one_decimal(mg_dl));
    // One point takes the singular word.
    if (mg_dl == 1) return "1 point";
    return text::format("{} points", mg_dl);
}

std::string format_a1c(int64_t tenths) {
    // 65 tenths gives "6.5%".
    std::string percent = text::format("{}.{}%", tenths / 10, tenths % 10);
    if (!is_mmol()) return percent;
    // (6.5 − 2.15) × 10.929 = 47.54, which rounds to 48 mmol/mol.
    double ifcc = (static_cast<double>(tenths) / 10.0 - 2.15) * 10.929;
    return text::format("{} ({} mmol/mol)", percent, saturating_whole(std::round(ifcc)));
}

int64_t mmol_to_mg_dl(double mmol) {
    // 7.2 × 18 = 129.6, which rounds to 130 mg/dL.
    return saturating_whole(std::round(mmol * mg_dl_per_mmol));
}

std::optional<int64_t> parse_mmol(std::string_view text) {
    text = unicode::trim(text);
    // At most one character between the first separator and the next one (or the end).
    size_t separator = text.find_first_of(",.");
    if (separator != std::string_view::npos) {
        size_t next = text.find_first_of(",.", separator + 1);
        size_t end = next == std::string_view::npos ? text.size() : next;
        // "7.25" has two characters after the point and is refused. "7." (none) passes, and so
        // does "7,2.5" (one before the next separator); parse_decimal then judges the whole text.
        if (end - separator - 1 > 1) return std::nullopt;
    }
    std::string pointed(text);
    // A comma is read as a decimal point, so "7,2" reads as 7.2.
    std::replace(pointed.begin(), pointed.end(), ',', '.');
    std::optional<double> value = numbers::parse_decimal(pointed);
    // Infinity and NaN are refused before conversion.
    if (!value || !std::isfinite(*value)) return std::nullopt;
    return mmol_to_mg_dl(*value);
}

std::optional<int64_t> parse_glucose(std::string_view text) {
    return parse_in_unit(text, is_mmol());
}

SearchValue parse_search_value(std::string_view text) {
    text = unicode::trim(text);
    bool mmol = is_mmol();
    std::string_view example = mmol ? "16.7" : "300";
    if (text.empty())
        return {std::nullopt, text::format("Please type a number, such as {}.", example)};
    std::optional<int64_t> mg_dl = parse_in_unit(text, mmol);
    if (!mg_dl) {
        if (mmol) {
            return {std::nullopt,
                    text::format("The number must be a number with no more than one decimal "
                                 "place, such as {}, with no words.",
                                 example)};
        }
        return {std::nullopt, text::format("The number must be a whole number, such as {}, with "
                                           "no decimal point or words.",
                                           example)};
    }
    // The check is made in mg/dL whatever the unit. In mmol/L, 22.3 becomes 401 and is refused,
    // while 2.2 becomes 40 and passes.
    if (*mg_dl < lowest_typed_mg_dl || *mg_dl > highest_typed_mg_dl) {
        return {std::nullopt, text::format("The number must be between {} and {}, as low and as "
                                           "high as Libre sensors can read.",
                                           format_in_unit(lowest_typed_mg_dl, mmol),
                                           format_in_unit(highest_typed_mg_dl, mmol))};
    }
    // The returned value is the typed number in the display unit, re-read from the same trimmed
    // text with commas as points. For "300" in mg/dL it is 300.0, and the message stays empty.
    std::string pointed(text);
    std::replace(pointed.begin(), pointed.end(), ',', '.');
    std::optional<double> typed = numbers::parse_decimal(pointed);
    return {typed, {}};
}

}  // namespace tavelin::units
