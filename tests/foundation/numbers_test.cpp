/*
 * Tests the integer helpers and the strict text readers in numbers: floor division and remainder,
 * signed and unsigned integers, and decimals. Each table row pairs operands or a text with the
 * expected result, where std::nullopt means the text is refused, and the row is printed on
 * failure. None of the readers accepts surrounding spaces, trailing characters or a hexadecimal
 * form. Only parse_decimal_or_infinity and parse_double turn overflow into infinity, and only
 * parse_double accepts spelled-out infinity and not-a-number.
 */
#include "foundation/numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tavelin::numbers {
namespace {

constexpr int64_t i64_min = std::numeric_limits<int64_t>::min();
constexpr int64_t i64_max = std::numeric_limits<int64_t>::max();

// Quotients round toward negative infinity, so for a positive divisor the rest always lies from 0
// to b-1. For example, -1441 by 1440 gives -2 with rest 1439, since -2*1440 + 1439 = -1441, where
// built-in division would give -1 and -1.
TEST(Numbers, FloorDivisionAndRemainderRoundDown) {
    struct Case {
        int64_t a, b, quotient, rest;
    };
    // For i64_min, built-in / rounds toward zero, so the floor quotient is one less. The rest is
    // 1440 plus the negative built-in remainder.
    const Case cases[] = {
        {0, 1440, 0, 0},
        {1439, 1440, 0, 1439},
        {1440, 1440, 1, 0},
        {-1, 1440, -1, 1439},
        {-1440, 1440, -1, 0},
        {-1441, 1440, -2, 1439},
        {-3, 7, -1, 4},
        {i64_min, 1440, i64_min / 1440 - 1, 1440 + i64_min % 1440},
        {i64_max, 1440, i64_max / 1440, i64_max % 1440},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(floor_div(c.a, c.b), c.quotient) << c.a << " / " << c.b;
        EXPECT_EQ(floor_mod(c.a, c.b), c.rest) << c.a << " % " << c.b;
        // The pair puts the number back together (where that does not overflow).
        if (c.a > i64_min / 2 && c.a < i64_max / 2) {
            EXPECT_EQ(floor_div(c.a, c.b) * c.b + floor_mod(c.a, c.b), c.a);
        }
    }
}

// Integers take one optional sign and ASCII digits only, with leading zeros allowed. A value one
// past either end of the int64_t range is refused rather than clamped.
TEST(Numbers, SignedIntegerGrammar) {
    struct Case {
        const char* text;
        std::optional<int64_t> value;
    };
    const Case cases[] = {
        {"0", 0},
        {"130", 130},
        {"+130", 130},
        {"-5", -5},
        {"007", 7},
        {"9223372036854775807", i64_max},
        {"-9223372036854775808", i64_min},
        {"9223372036854775808", std::nullopt},
        {"-9223372036854775809", std::nullopt},
        {"99999999999999999999999", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"+-5", std::nullopt},
        {"--5", std::nullopt},
        {" 5", std::nullopt},
        {"5 ", std::nullopt},
        {"130.0", std::nullopt},
        {"13a", std::nullopt},
        {"1e3", std::nullopt},
        {"0x10", std::nullopt},
        {"\xD9\xA3", std::nullopt},  // an Arabic-Indic digit is not ours to read
    };
    for (const Case& c : cases) EXPECT_EQ(parse_i64(c.text), c.value) << '"' << c.text << '"';
}

// The unsigned readers accept a plus sign but refuse any minus, even -0, and refuse a value one
// past the type's maximum.
TEST(Numbers, UnsignedIntegerGrammar) {
    EXPECT_EQ(parse_u32("43"), 43u);
    EXPECT_EQ(parse_u32("+43"), 43u);
    EXPECT_EQ(parse_u32("4294967295"), 4294967295u);
    EXPECT_EQ(parse_u32("4294967296"), std::nullopt);
    EXPECT_EQ(parse_u32("-1"), std::nullopt);
    EXPECT_EQ(parse_u32("-0"), std::nullopt);
    EXPECT_EQ(parse_u32("+"), std::nullopt);
    EXPECT_EQ(parse_u32(""), std::nullopt);
    EXPECT_EQ(parse_u64("18446744073709551615"), std::numeric_limits<uint64_t>::max());
    EXPECT_EQ(parse_u64("18446744073709551616"), std::nullopt);
}

// A decimal needs a digit on at least one side of the point, and an exponent needs digits after
// its optional sign. An exponent small enough to underflow gives 0.0, while one that overflows is
// refused.
TEST(Numbers, DecimalGrammar) {
    struct Case {
        const char* text;
        std::optional<double> value;
    };
    const Case cases[] = {
        {"7", 7.0},
        {"7.2", 7.2},
        {"7.", 7.0},
        {".5", 0.5},
        {"+7.2", 7.2},
        {"-7.2", -7.2},
        {"007.50", 7.5},
        {"1e1", 10.0},
        {"1E+1", 10.0},
        {"25e-2", 0.25},
        {"1.5e2", 150.0},
        {"1e-400", 0.0},
        {"1e400", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {".", std::nullopt},
        {"e1", std::nullopt},
        {".e1", std::nullopt},
        {"1e", std::nullopt},
        {"1e+", std::nullopt},
        {"inf", std::nullopt},
        {"-inf", std::nullopt},
        {"infinity", std::nullopt},
        {"nan", std::nullopt},
        {"NaN", std::nullopt},
        {"0x1p3", std::nullopt},
        {" 7", std::nullopt},
        {"7 ", std::nullopt},
        {"7..2", std::nullopt},
        {"7.2.1", std::nullopt},
        {"1,5", std::nullopt},
        {"++1", std::nullopt},
        {"1e1.5", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_decimal(c.text), c.value) << '"' << c.text << '"';
}

// Outside numbers: the same grammar, overflow as infinity; parse_double adds
// the spelled-out infinities and not-a-number.
TEST(Numbers, DecimalOrInfinityAndDoubleReaders) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* text;
        std::optional<double> or_infinity;
        std::optional<double> as_double;
    };
    const Case cases[] = {
        {"5.5", 5.5, 5.5},
        {".5", 0.5, 0.5},
        {"5.", 5.0, 5.0},
        {"1e400", inf, inf},
        {"-1e400", -inf, -inf},
        {"1e-400", 0.0, 0.0},
        {"inf", std::nullopt, inf},
        {"-Infinity", std::nullopt, -inf},
        {"+INF", std::nullopt, inf},
        {"0x10", std::nullopt, std::nullopt},
        {"12abc", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {"nan(1)", std::nullopt, std::nullopt},
        {"infinityx", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse_decimal_or_infinity(c.text), c.or_infinity) << '"' << c.text << '"';
        EXPECT_EQ(parse_double(c.text), c.as_double) << '"' << c.text << '"';
    }
    // Not-a-number is checked in its own loop, because it never compares equal to itself and
    // EXPECT_EQ would fail even on a right answer.
    for (const char* text : {"nan", "NaN", "-nan", "+NAN"}) {
        std::optional<double> value = parse_double(text);
        ASSERT_TRUE(value) << text;
        EXPECT_TRUE(std::isnan(*value)) << text;
    }
}

}  // namespace
}  // namespace tavelin::numbers
