/*
 * Checks that format fills brace placeholders in order: zero padding to a width that counts the
 * minus sign, fixed decimals, the full 64-bit integer range, doubled braces as literal braces, and
 * nothing for a placeholder with no value left.
 */
#include "foundation/text_format.h"

#include <gtest/gtest.h>

namespace tavelin::text {
namespace {

TEST(TextFormat, Placeholders) {
    EXPECT_EQ(format("{:04}-{:02}-{:02} {:02}:{:02}", 2024, 3, 5, 7, 5), "2024-03-05 07:05");
    EXPECT_EQ(format("{:04}", 12345), "12345");
    EXPECT_EQ(format("{:02}", -5), "-5");
    EXPECT_EQ(format("{:03}", -5), "-05");
    EXPECT_EQ(format("{} of {}", std::string("one"), "two"), "one of two");
    // 7.25 is exact in binary, so this case fixes which way a tie at one decimal goes: 7.2, not
    // 7.3.
    EXPECT_EQ(format("{:.1}", 7.25), "7.2");
    EXPECT_EQ(format("{:.1}", 130.0 / 18.0), "7.2");
    EXPECT_EQ(format("{}", 1.5), "1.5");
    EXPECT_EQ(
        format("{} and {}", int64_t{-9223372036854775807 - 1}, uint64_t{18446744073709551615u}),
        "-9223372036854775808 and 18446744073709551615");
    EXPECT_EQ(format("{{}} {}", 'x'), "{} x");
    EXPECT_EQ(format("no values"), "no values");
    EXPECT_EQ(format("{} {}", 1), "1 ") << "a missing value leaves nothing";
}

}  // namespace
}  // namespace tavelin::text
