// Glucose values: whole mg/dL everywhere, shown and typed in mmol/L when the
// user chose it. The unit flag and the target range are display mirrors that
// any thread may read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavelin::units {

inline constexpr double mg_dl_per_mmol = 18.0;

// The lowest and highest values the sensors read, for typed-value checks.
inline constexpr int64_t lowest_typed_mg_dl = 40;
inline constexpr int64_t highest_typed_mg_dl = 400;

bool is_mmol();
void set_mmol(bool on);

struct TargetRange {
    int64_t low = 70;    // mg/dL
    int64_t high = 180;  // mg/dL
    friend bool operator==(const TargetRange&, const TargetRange&) = default;
};

// Both ends set together; no check (the callers have checked them).
void set_target_range(int64_t low, int64_t high);
// Both ends read together.
TargetRange target_range();

// "mg/dL" or "mmol/L" by the mirror.
std::string_view unit_word();

// "130", or "7.2" in mmol/L.
std::string format_glucose(int64_t mg_dl);
// "130 mg/dL" or "7.2 mmol/L".
std::string format_glucose_with_unit(int64_t mg_dl);
// mg/dL ÷ 18 with one decimal whatever the mirror says.
std::string format_mmol(int64_t mg_dl);
// "130", or "7.2" when `mmol` is set, whatever the mirror says.
std::string format_in_unit(int64_t mg_dl, bool mmol);
// "12 points", "1 point", or "0.5 mmol/L".
std::string format_difference(int64_t mg_dl);
// "6.5%", or "6.5% (48 mmol/mol)" in mmol/L; from tenths of a percent.
std::string format_a1c(int64_t tenths);

// An mmol/L number to whole mg/dL: × 18, rounded half away from zero. A value
// past the range of int64 is held at its largest (or smallest) value, which
// every caller's range check then refuses; NaN gives 0.
int64_t mmol_to_mg_dl(double mmol);

// A rounded double as a whole number, held at the ends of int64 instead of
// overflowing (converting an out-of-range double is undefined); NaN gives 0.
int64_t saturating_whole(double rounded);

// The typed mmol/L grammar: "," taken as ".", a finite decimal with at most
// one digit after the separator; the result in whole mg/dL. Trims first.
std::optional<int64_t> parse_mmol(std::string_view text);

// A typed glucose value in the display unit, as whole mg/dL; no range check.
std::optional<int64_t> parse_glucose(std::string_view text);

struct SearchValue {
    std::optional<double> value;  // the typed number in the display unit
    std::string message;          // set when value is none
};

// The number typed into the week search.
SearchValue parse_search_value(std::string_view text);

}  // namespace tavelin::units
