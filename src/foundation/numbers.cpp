/*
 * Implements floor division and remainder, and strict readers that turn text into numbers. The
 * whole-number readers first check that the text is only digits after an optional sign, so
 * from_chars is left to decide only the range. parse_decimal checks the decimal grammar by hand
 * and then converts. parse_decimal_or_infinity calls it and, when it fails, tells a too-large
 * value from badly formed text. parse_double puts the infinity and NaN words in front of that
 * chain, and no call keeps state between calls.
 */
#include "foundation/numbers.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <string>
#include <system_error>

#include "foundation/unicode.h"

namespace tavelin::numbers {

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool all_digits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text) {
        if (!is_digit(c)) return false;
    }
    return true;
}

// Roughly the power of ten of an unsigned decimal that passed the grammar:
// above 0 for large values, at most 0 for small ones.
int64_t decimal_magnitude(std::string_view text) {
    // The exponent is read first and the place of the first nonzero digit is added to it: "12.5e3"
    // gives 3 + 2 = 5, and "0.004" gives 0 - 2 = -2.
    size_t exponent_at = text.find_first_of("eE");
    std::string_view mantissa = text.substr(0, exponent_at);
    int64_t exponent = 0;
    if (exponent_at != std::string_view::npos) {
        std::string_view digits = text.substr(exponent_at + 1);
        bool negative = !digits.empty() && digits[0] == '-';
        if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) digits.remove_prefix(1);
        for (char c : digits) {
            // The cap keeps a long run of exponent digits from overflowing the int64.
            exponent = std::min<int64_t>(exponent * 10 + (c - '0'), int64_t{1} << 40);
        }
        if (negative) exponent = -exponent;
    }
    size_t point = mantissa.find('.');
    std::string_view whole = mantissa.substr(0, point);
    std::string_view fraction =
        point == std::string_view::npos ? std::string_view() : mantissa.substr(point + 1);
    size_t first = whole.find_first_not_of('0');
    if (first != std::string_view::npos) {
        return exponent + static_cast<int64_t>(whole.size() - first);
    }
    size_t first_fraction = fraction.find_first_not_of('0');
    if (first_fraction == std::string_view::npos) return 0;  // zero
    return exponent - static_cast<int64_t>(first_fraction);
}

}  // namespace

int64_t floor_div(int64_t a, int64_t b) {
    int64_t quotient = a / b;
    // Division truncates toward zero, so when the result is inexact and the signs differ the
    // quotient is one above the floor: -1 / 1440 truncates to 0, and the step makes it -1.
    if ((a % b != 0) && ((a < 0) != (b < 0))) --quotient;
    return quotient;
}

int64_t floor_mod(int64_t a, int64_t b) {
    int64_t rest = a % b;
    // The remainder takes the sign of a; when that differs from b's sign, adding b moves it into
    // b's range: -1 % 1440 is -1, and -1 + 1440 is 1439.
    if (rest != 0 && ((rest < 0) != (b < 0))) rest += b;
    return rest;
}

std::optional<int64_t> parse_i64(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    // Rejects empty text, a lone sign, a second sign such as "+-5" and any space before from_chars
    // sees the text.
    if (!all_digits(text)) return std::nullopt;
    // Read the magnitude unsigned so that the most negative value fits.
    uint64_t magnitude = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    constexpr uint64_t max_positive = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    if (negative) {
        // "-9223372036854775808" has magnitude max_positive + 1, and negating that as an int64
        // would overflow, so the minimum is returned directly.
        if (magnitude > max_positive + 1) return std::nullopt;
        if (magnitude == max_positive + 1) return std::numeric_limits<int64_t>::min();
        return -static_cast<int64_t>(magnitude);
    }
    if (magnitude > max_positive) return std::nullopt;
    return static_cast<int64_t>(magnitude);
}

std::optional<uint64_t> parse_u64(std::string_view text) {
    // A "-" is never taken, so even "-0" gives none.
    if (!text.empty() && text[0] == '+') text.remove_prefix(1);
    if (!all_digits(text)) return std::nullopt;
    uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<uint32_t> parse_u32(std::string_view text) {
    std::optional<uint64_t> value = parse_u64(text);
    // Text such as "4294967296" parses as 64 bits and is refused here.
    if (!value || *value > std::numeric_limits<uint32_t>::max()) return std::nullopt;
    return static_cast<uint32_t>(*value);
}

std::optional<double> parse_decimal(std::string_view text) {
    // Check the grammar ourselves: from_chars alone would take "inf", "nan"
    // and hexadecimal forms, and refuses a leading "+".
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    size_t i = 0;
    size_t digits = 0;
    while (i < text.size() && is_digit(text[i])) ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && is_digit(text[i])) ++i, ++digits;
    }
    // The count covers both sides of the point, so "." fails while ".5" and "5." pass.
    if (digits == 0) return std::nullopt;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        size_t exponent_digits = 0;
        while (i < text.size() && is_digit(text[i])) ++i, ++exponent_digits;
        // "1e" and "1e+" fail here.
        if (exponent_digits == 0) return std::nullopt;
    }
    // Anything left over, such as a space or a second point, fails.
    if (i != text.size()) return std::nullopt;

    double value = 0;
    // The sign was removed above, so from_chars never sees a "+"; it is put back on the return,
    // and "-0" gives negative zero.
    auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    // from_chars reports this range error both for overflow and underflow, and it leaves the value
    // unset, so the magnitude decides: "1e-400" gives -399 and reads as 0, while "1e400" gives 401
    // and fails.
    if (error == std::errc::result_out_of_range) {
        // Too small underflows to zero; too large has no double.
        if (decimal_magnitude(text) > 0) return std::nullopt;
        value = 0;
    } else if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

std::optional<double> parse_decimal_or_infinity(std::string_view text) {
    if (auto value = parse_decimal(text)) return value;
    // With every digit made 0 the grammar is unchanged and the value can no
    // longer be too large: a well-formed number that failed was too large.
    std::string zeroed(text);
    // "9e999" becomes "0e000", which parses, so the original must have been too large; "1x"
    // becomes "0x" and still fails.
    std::replace_if(
        zeroed.begin(), zeroed.end(), [](char c) { return c >= '1' && c <= '9'; }, '0');
    if (!parse_decimal(zeroed)) return std::nullopt;
    bool negative = !text.empty() && text[0] == '-';
    return negative ? -std::numeric_limits<double>::infinity()
                    : std::numeric_limits<double>::infinity();
}

std::optional<double> parse_double(std::string_view text) {
    std::string_view word = text;
    bool negative = false;
    if (!word.empty() && (word[0] == '+' || word[0] == '-')) {
        negative = word[0] == '-';
        word.remove_prefix(1);
    }
    // Only these exact words after one sign are taken: "-Infinity" reads, while "infinite" falls
    // through to the decimal grammar and fails.
    if (unicode::equals_ascii_ignoring_case(word, "inf") ||
        unicode::equals_ascii_ignoring_case(word, "infinity")) {
        return negative ? -std::numeric_limits<double>::infinity()
                        : std::numeric_limits<double>::infinity();
    }
    // A sign is dropped here, so "-nan" gives the same quiet NaN as "nan".
    if (unicode::equals_ascii_ignoring_case(word, "nan"))
        return std::numeric_limits<double>::quiet_NaN();
    return parse_decimal_or_infinity(text);
}

}  // namespace tavelin::numbers
