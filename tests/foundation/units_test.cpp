/*
 * Tests the glucose unit helpers, which work from a shared mmol/L flag and a shared target range.
 * The helpers format values stored as whole mg/dL in either unit, describe differences in points,
 * show estimated A1c, parse typed values back to mg/dL, convert with saturation, check
 * search-field input with messages, and read and write the target range as one pair even while
 * other threads read it. ScopedUnit sets the flag for one scope.
 */
#include "foundation/units.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <thread>

namespace tavelin::units {
namespace {

// Sets the unit mirror for one test and puts the start value back.
class ScopedUnit {
public:
    explicit ScopedUnit(bool mmol) { set_mmol(mmol); }
    // Always goes back to mg/dL, the default the later mirror test checks for first.
    ~ScopedUnit() { set_mmol(false); }
    ScopedUnit(const ScopedUnit&) = delete;
    ScopedUnit& operator=(const ScopedUnit&) = delete;
};

TEST(Units, ValuesInEitherUnit) {
    struct Case {
        int64_t mg_dl;
        const char* mg_text;
        const char* mmol_text;
    };
    // mmol/L text is mg/dL divided by 18, to one decimal: 130 / 18 = 7.22 gives 7.2, 400 / 18 =
    // 22.22 gives 22.2, and -5 / 18 = -0.28 gives -0.3.
    const Case cases[] = {
        {130, "130", "7.2"}, {126, "126", "7.0"},  {40, "40", "2.2"},  {0, "0", "0.0"},
        {1, "1", "0.1"},     {9, "9", "0.5"},      {27, "27", "1.5"},  {400, "400", "22.2"},
        {70, "70", "3.9"},   {180, "180", "10.0"}, {-5, "-5", "-0.3"}, {99, "99", "5.5"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(format_glucose(c.mg_dl), c.mg_text);
        EXPECT_EQ(format_glucose_with_unit(c.mg_dl), std::string(c.mg_text) + " mg/dL");
        // format_mmol always gives mmol/L, whatever the flag, while format_glucose follows the
        // flag.
        EXPECT_EQ(format_mmol(c.mg_dl), c.mmol_text) << "whatever the mirror says";
        ScopedUnit mmol(true);
        EXPECT_EQ(format_glucose(c.mg_dl), c.mmol_text);
        EXPECT_EQ(format_glucose_with_unit(c.mg_dl), std::string(c.mmol_text) + " mmol/L");
        EXPECT_EQ(format_mmol(c.mg_dl), c.mmol_text);
    }
}

TEST(Units, Differences) {
    // In mg/dL a difference is counted in points, singular only for 1. In mmol/L it is converted
    // like a value and carries the unit word.
    EXPECT_EQ(format_difference(1), "1 point");
    EXPECT_EQ(format_difference(2), "2 points");
    EXPECT_EQ(format_difference(12), "12 points");
    ScopedUnit mmol(true);
    EXPECT_EQ(format_difference(1), "0.1 mmol/L");
    EXPECT_EQ(format_difference(9), "0.5 mmol/L");
}

TEST(Units, EstimatedA1c) {
    struct Case {
        int64_t tenths;
        const char* percent;
        const char* with_ifcc;
    };
    // The input is A1c in tenths of a percent, always shown with one decimal. The mmol flag adds
    // the mmol/mol figure in parentheses.
    const Case cases[] = {
        {65, "6.5%", "6.5% (48 mmol/mol)"}, {70, "7.0%", "7.0% (53 mmol/mol)"},
        {57, "5.7%", "5.7% (39 mmol/mol)"}, {100, "10.0%", "10.0% (86 mmol/mol)"},
        {50, "5.0%", "5.0% (31 mmol/mol)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(format_a1c(c.tenths), c.percent);
        ScopedUnit mmol(true);
        EXPECT_EQ(format_a1c(c.tenths), c.with_ifcc);
    }
}

TEST(Units, TypedValuesInMgDl) {
    struct Case {
        const char* text;
        std::optional<int64_t> mg_dl;
    };
    // In mg/dL only a whole number with an optional sign and surrounding spaces is accepted.
    // Decimal points, commas, exponents and inner spaces are refused.
    const Case cases[] = {
        {"130", 130},
        {"+130", 130},
        {" 130 ", 130},
        {"-5", -5},
        {"130.0", std::nullopt},
        {"13a", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"1 30", std::nullopt},
        {"7,2", std::nullopt},
        {"1e2", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_glucose(c.text), c.mg_dl) << '"' << c.text << '"';
}

TEST(Units, TypedValuesInMmol) {
    ScopedUnit mmol(true);
    struct Case {
        const char* text;
        std::optional<int64_t> mg_dl;
    };
    // A comma works as a decimal point, and exponents are read, but neither "7.25" nor "7.2e1" is
    // taken while "1e1" is. The result rounds to the nearest mg/dL: 7.2 * 18 = 129.6 gives 130,
    // and 0.25 * 18 = 4.5 gives 5. Infinities, NaN, trailing words and overflow are refused.
    const Case cases[] = {
        {"7,2", 130},
        {"7.2", 130},
        {"7", 126},
        {"7.", 126},
        {"5.5", 99},
        {"3,9", 70},
        {" 10.0 ", 180},
        {"1e1", 180},
        {"+2.2", 40},
        {"-1", -18},
        {".5", 9},
        {"25e-2", 5},  // 4.5 mg/dL: halves round away from zero
        {"-25e-2", -5},
        {"7.25", std::nullopt},
        {"7,25", std::nullopt},
        {"7.2.1", std::nullopt},
        {"7,2,1", std::nullopt},
        {"", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"infinity", std::nullopt},
        {"7.2 mmol", std::nullopt},
        {"1e400", std::nullopt},
        {".", std::nullopt},
        {"7.2e1", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_glucose(c.text), c.mg_dl) << '"' << c.text << '"';
}

TEST(Units, HugeMmolValuesSaturateInsteadOfOverflowing) {
    constexpr int64_t largest = std::numeric_limits<int64_t>::max();
    constexpr int64_t smallest = std::numeric_limits<int64_t>::min();
    struct Case {
        double mmol;
        int64_t mg_dl;
    };
    // The cutoff: 5.1e17 * 18 = 9.18e18 still fits under INT64_MAX (about 9.22e18), while 5.2e17 *
    // 18 does not and clamps. NaN gives 0.
    const Case cases[] = {
        {7.2, 130},
        {-0.25, -5},
        // Held at the ends of the type, as the typed finger sticks need: a
        // confirmed huge value is stored as the largest whole number.
        {1e300, largest},
        {1e20, largest},
        {5.2e17, largest},  // × 18 is just past 2^63
        {5.1e17, 9180000000000000000},
        {-1e300, smallest},
        {std::numeric_limits<double>::infinity(), largest},
        {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(mmol_to_mg_dl(c.mmol), c.mg_dl) << c.mmol;
    // Unlike parse_glucose, parse_mmol clamps huge text, even a digit string too long for an
    // integer, instead of refusing it.
    EXPECT_EQ(parse_mmol("1e300"), largest);
    EXPECT_EQ(parse_mmol("99999999999999999999999999"), largest);
    EXPECT_EQ(parse_mmol("-1e300"), smallest);
}

TEST(Units, SearchValueMessages) {
    struct Case {
        bool mmol;
        const char* text;
        std::optional<double> value;
        const char* message;
    };
    // There are three failures, each with its own message: blank text, a malformed number, and a
    // value outside 40 to 400 mg/dL or 2.2 to 22.2 mmol/L. Success gives an empty message. Too
    // many digits in mg/dL count as malformed, while 1e300 in mmol/L counts as out of range.
    const Case cases[] = {
        {false, "300", 300.0, ""},
        {false, " +40 ", 40.0, ""},
        {false, "400", 400.0, ""},
        {false, "", std::nullopt, "Please type a number, such as 300."},
        {false, "  ", std::nullopt, "Please type a number, such as 300."},
        {false, "16.7", std::nullopt,
         "The number must be a whole number, such as 300, with no decimal point or words."},
        {false, "high", std::nullopt,
         "The number must be a whole number, such as 300, with no decimal point or words."},
        {false, "39", std::nullopt,
         "The number must be between 40 and 400, as low and as high as Libre sensors can read."},
        {false, "401", std::nullopt,
         "The number must be between 40 and 400, as low and as high as Libre sensors can read."},
        {false, "99999999999999999999", std::nullopt,
         "The number must be a whole number, such as 300, with no decimal point or words."},
        {true, "16.7", 16.7, ""},
        {true, "16,7", 16.7, ""},
        {true, "2.2", 2.2, ""},
        {true, "22.2", 22.2, ""},
        {true, "", std::nullopt, "Please type a number, such as 16.7."},
        {true, "16.75", std::nullopt,
         "The number must be a number with no more than one decimal place, such as 16.7, with "
         "no words."},
        {true, "nan", std::nullopt,
         "The number must be a number with no more than one decimal place, such as 16.7, with "
         "no words."},
        {true, "22.3", std::nullopt,
         "The number must be between 2.2 and 22.2, as low and as high as Libre sensors can read."},
        {true, "2.1", std::nullopt,
         "The number must be between 2.2 and 22.2, as low and as high as Libre sensors can read."},
        {true, "1e300", std::nullopt,
         "The number must be between 2.2 and 22.2, as low and as high as Libre sensors can read."},
    };
    for (const Case& c : cases) {
        // Set inside each pass so every case runs under its own unit and returns to mg/dL
        // afterwards.
        ScopedUnit unit(c.mmol);
        SearchValue result = parse_search_value(c.text);
        EXPECT_EQ(result.value, c.value) << '"' << c.text << '"';
        EXPECT_EQ(result.message, c.message) << '"' << c.text << '"';
    }
}

TEST(Units, MirrorsStartAtTheirDefaultsAndChangeTogether) {
    // These checks rely on every earlier test having put the unit and range back to their
    // defaults.
    EXPECT_FALSE(is_mmol());
    EXPECT_EQ(unit_word(), "mg/dL");
    EXPECT_EQ(target_range(), (TargetRange{70, 180}));

    set_target_range(80, 160);
    EXPECT_EQ(target_range(), (TargetRange{80, 160}));
    {
        ScopedUnit mmol(true);
        EXPECT_EQ(unit_word(), "mmol/L");
    }

    // A reader on another thread never sees one end of an old range with the
    // other end of a new one. Every range written from here on is 100 wide.
    set_target_range(40, 140);
    std::atomic<bool> done{false};
    std::atomic<bool> torn{false};
    // The reader spins until done is set and flags any range whose ends are not 100 apart.
    std::thread reader([&] {
        while (!done.load()) {
            TargetRange range = target_range();
            if (range.high - range.low != 100) torn = true;
        }
    });
    // The low end cycles through 40 to 239 and the high end stays 100 above it, so any mixed pair
    // breaks the width.
    for (int64_t i = 0; i < 20000; ++i) set_target_range(40 + i % 200, 140 + i % 200);
    done = true;
    reader.join();
    EXPECT_FALSE(torn.load());

    // Puts back the default range of 70 to 180 for any test that runs later.
    set_target_range(70, 180);
}

}  // namespace
}  // namespace tavelin::units
