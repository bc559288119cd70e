// Whole-number arithmetic that rounds toward minus infinity, and strict
// readers for the number grammars of the program's texts and files.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tavelin::numbers {

// a / b rounded toward minus infinity (b != 0): floor_div(-1, 1440) == -1.
int64_t floor_div(int64_t a, int64_t b);

// The remainder matching floor_div, in 0..b-1 for b > 0: floor_mod(-1, 1440) == 1439.
int64_t floor_mod(int64_t a, int64_t b);

// Digits with one optional leading "+" or "-"; nothing else (no spaces, no
// point). Empty text, a lone sign or overflow give none.
std::optional<int64_t> parse_i64(std::string_view text);

// Digits with one optional leading "+"; within the type's range.
std::optional<uint64_t> parse_u64(std::string_view text);
std::optional<uint32_t> parse_u32(std::string_view text);

// The decimal grammar: optional "+" or "-", digits with at most one ".",
// at least one digit, then optionally "e" or "E", an optional sign and
// digits. No "inf", "nan", hexadecimal or spaces. A value too large for a
// double gives none; one too small gives 0.
std::optional<double> parse_decimal(std::string_view text);

// The same grammar, but a well-formed value too large for a double reads as
// plus or minus infinity (outside files may hold any number).
std::optional<double> parse_decimal_or_infinity(std::string_view text);

// parse_decimal_or_infinity, plus "inf", "infinity" and "nan" in any case
// after the optional sign. The whole text must be consumed.
std::optional<double> parse_double(std::string_view text);

}  // namespace tavelin::numbers
