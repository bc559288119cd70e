/*
 * Checks the texts the food lookup builds from matches: numbers rounded to tenths, amount and
 * calorie phrases, one-line match labels, multi-line descriptions, and the More details texts for
 * each source. tenths_text underlies the rest, so its rounding cases are the base the amount,
 * calorie and row cases build on. The details tests fill FoodDetails directly, with no search
 * involved. The Open Food Facts test fixes the 12-hour clock first because its saved-on heading
 * includes a time of day.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "foundation/timeutil.h"
#include "online/food_lookup.h"

namespace tavelin::food_lookup {
namespace {

// Builds a match with only name, brands and source set. Every amount stays unset, so each test
// sets just the ones it checks. An empty brands string leaves out the ", by" part, as the plain
// Oat bar row shows.
FoodMatch match(FoodSource source, std::string name, std::string brands = {}) {
    FoodMatch m;
    m.name = std::move(name);
    m.brands = std::move(brands);
    m.source = source;
    return m;
}

TEST(FoodLookupTexts, Tenths) {
    // Halves round away from zero at the tenth: 0.25 gives 0.3 and -1.25 gives -1.3. A whole
    // result drops the ".0", so 1.04 and 99.96 give "1" and "100". Anything that rounds to zero,
    // -0.04 and -0.0 included, is written "0" with no minus sign.
    const std::pair<double, const char*> cases[] = {
        {12.46, "12.5"}, {12.04, "12"},  {0.96, "1"},
        {0.04, "0"},     {1.05, "1.1"},  {1.04, "1"},
        {100, "100"},    {-0.04, "0"},   {-0.0, "0"},
        {-1.25, "-1.3"}, {0.25, "0.3"},  {1e-7, "0"},
        {28.35, "28.4"}, {99.96, "100"}, {1e21, "1000000000000000000000"},
    };
    for (const auto& [amount, text] : cases) EXPECT_EQ(tenths_text(amount), text) << amount;

    // Too large to scale by 10, and whole already: no "inf", no exponent.
    std::string largest = tenths_text(1.7e308);
    // 1.7e308 fits in a double but ten times it would not. 309 is its count of integer digits.
    EXPECT_EQ(largest.size(), 309u);
    EXPECT_EQ(largest.find_first_not_of("0123456789"), std::string::npos) << largest;
}

TEST(FoodLookupTexts, AmountsAndCalories) {
    // The unit follows the rounded text, not the raw value. 0.96 and 1.04 both print "1" and take
    // "gram", while 1.05 prints "1.1" and takes "grams". Zero and -1 take the plural.
    const std::pair<std::optional<double>, const char*> amounts[] = {
        {0.96, "sugars 1 gram"}, {1.04, "sugars 1 gram"},   {1.05, "sugars 1.1 grams"},
        {0, "sugars 0 grams"},   {2.5, "sugars 2.5 grams"}, {std::nullopt, "sugars not given"},
        {-1, "sugars -1 grams"},
    };
    for (const auto& [amount, text] : amounts) EXPECT_EQ(amount_text(amount, "sugars"), text);
    EXPECT_EQ(amount_text(std::nullopt, "carbohydrate"), "carbohydrate not given");
    EXPECT_EQ(amount_text(0, "fiber"), "fiber 0 grams");

    // Unlike grams, calories keep the plural even for 1.
    const std::pair<std::optional<double>, const char*> calories[] = {
        {52, "52 calories"},
        {1, "1 calories"},
        {52.25, "52.3 calories"},
        {std::nullopt, "calories not given"},
    };
    for (const auto& [amount, text] : calories) EXPECT_EQ(calories_text(amount), text);
}

TEST(FoodLookupTexts, MatchRows) {
    // A label puts the brand after ", by", then carbohydrate per 100 grams with the same singular
    // rule, then the source in brackets.
    FoodMatch bar = match(FoodSource::OpenFoodFacts, "Oat bar", "Acme");
    bar.carbs = 1.0;
    EXPECT_EQ(match_row_label(bar),
              "Oat bar, by Acme: 1 gram of carbohydrate per 100 grams (Open Food Facts).");
    EXPECT_EQ(match_row_label(match(FoodSource::OpenFoodFacts, "Oat bar")),
              "Oat bar: carbohydrate not given (Open Food Facts).");
    FoodMatch pie = match(FoodSource::Usda, "Apple pie");
    pie.carbs = 34.46;
    EXPECT_EQ(match_row_label(pie), "Apple pie: 34.5 grams of carbohydrate per 100 grams (USDA).");
    // Zero is a given amount, so it prints "0 grams" rather than "not given".
    pie.carbs = 0;
    EXPECT_EQ(match_row_label(pie), "Apple pie: 0 grams of carbohydrate per 100 grams (USDA).");
}

TEST(FoodLookupTexts, DescriptionPerSource) {
    FoodMatch pie = match(FoodSource::Usda, "Apple pie", "Acme");
    pie.carbs = 34.46;
    pie.sugars = 1;
    pie.calories = 265;
    // Per-serving amounts never appear in the description.
    pie.details = FoodDetails{"1 slice", 43, 5, 2, 331, std::nullopt, {}};
    // FoodDetails fields run serving size, carbohydrate, sugars, fiber, calories, ingredients,
    // then portions, as the UsdaDetails cases show. The index is zero-based: 2 of 10 reads "Match
    // 3 of 10".
    EXPECT_EQ(match_description(pie, 2, 10),
              "Apple pie, by Acme.\n"
              "Per 100 grams: carbohydrate 34.5 grams, sugars 1 gram, fiber not given, 265 "
              "calories.\n"
              "From the USDA's FoodData Central.\n"
              "Match 3 of 10.\n"
              "Press Enter on the match, or press More details, for the serving size, ingredients "
              "and other amounts, when the USDA gives them.");

    // With no brand and no amounts, every amount reads "not given". The closing sentence differs
    // by source.
    EXPECT_EQ(match_description(match(FoodSource::OpenFoodFacts, "Oat bar"), 0, 1),
              "Oat bar.\n"
              "Per 100 grams: carbohydrate not given, sugars not given, fiber not given, calories "
              "not given.\n"
              "From Open Food Facts.\n"
              "Match 1 of 1.\n"
              "Serving size and ingredients aren't part of the search. Press Enter on the match, "
              "or press More details, to try to get them. Sometimes Open Food Facts is too busy to "
              "send them; if so, you will be told.");
}

TEST(FoodLookupTexts, UsdaDetails) {
    const std::string heading = "More details from the USDA's FoodData Central:\n";
    struct Case {
        const char* name;
        FoodDetails details;
        std::string text;
    };
    // Per-serving amounts appear only under a serving size. The "gives no" sentence appears only
    // when nothing at all is given. Portion weights round to tenths, so 0.96 reads "1 gram" and
    // 28.35 reads "28.4 grams". A section that isn't last ends with a newline, so the serving-only
    // text ends on one while "Ingredients" ends without.
    const Case cases[] = {
        {"nothing", FoodDetails{},
         heading + "The USDA gives no serving size, other amounts or ingredients for this food."},
        {"only ingredients", FoodDetails{{}, {}, {}, {}, {}, "apples, flour", {}},
         heading + "Ingredients: apples, flour"},
        {"serving without amounts", FoodDetails{"1 cup", {}, {}, {}, {}, {}, {}},
         heading +
             "Serving size: 1 cup.\nPer serving: carbohydrate not given, sugars not given, fiber "
             "not given, calories not given.\n"},
        {"amounts without a serving are not mentioned", FoodDetails{{}, 12, 3, 1, 50, "x", {}},
         heading + "Ingredients: x"},
        {"everything",
         FoodDetails{"1 cup, 240 grams",
                     28.8,
                     1.04,
                     0,
                     124.96,
                     "apples",
                     {{"1 cup", 240, 28.8}, {"1 pinch", 1, 0.3}, {"1 slice", 0.96, std::nullopt}}},
         heading +
             "Serving size: 1 cup, 240 grams.\nPer serving: carbohydrate 28.8 grams, sugars 1 "
             "gram, fiber 0 grams, 125 calories.\n"
             "Amounts the USDA lists:\n"
             "1 cup, 240 grams: carbohydrate 28.8 grams.\n"
             "1 pinch, 1 gram: carbohydrate 0.3 grams.\n"
             "1 slice, 1 gram: carbohydrate not given.\n"
             "Ingredients: apples"},
        {"only portions", FoodDetails{{}, {}, {}, {}, {}, {}, {{"1 oz", 28.35, 1}}},
         heading + "Amounts the USDA lists:\n1 oz, 28.4 grams: carbohydrate 1 gram.\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(usda_details_text(c.details), c.text) << c.name;
}

TEST(FoodLookupTexts, OpenFoodFactsDetails) {
    // The saved-on heading shows a time, so the 12-hour setting is fixed to make "7:05 PM"
    // predictable.
    timeutil::set_24_hour(false);
    // Unlike the USDA text, a missing serving size or ingredients each get a "Check the package"
    // line. With no stamp, the heading names the source.
    const FoodDetails nothing;
    EXPECT_EQ(off_details_text(nothing, std::nullopt),
              "More details from Open Food Facts:\n"
              "Serving size: not given. Check the package.\n"
              "Ingredients: not given. Check the package.");

    // Amounts per serving without a serving size are not mentioned.
    FoodDetails no_serving;
    no_serving.carbs = 24;
    no_serving.ingredients = "oats";
    EXPECT_EQ(off_details_text(no_serving, std::nullopt),
              "More details from Open Food Facts:\n"
              "Serving size: not given. Check the package.\n"
              "Ingredients: oats");

    FoodDetails bar{"1 bar (40 g)", 24, 8.46, std::nullopt, 180, std::nullopt, {}};
    // With a stamp, the heading tells when the details were saved instead of naming the source.
    // Sugars of 8.46 round to 8.5.
    EXPECT_EQ(off_details_text(bar, *timeutil::make_stamp(2024, 3, 5, 19, 5)),
              "More details saved on Tuesday, March 5th, 2024 at 7:05 PM:\n"
              "Serving size: 1 bar (40 g).\n"
              "Per serving: carbohydrate 24 grams, sugars 8.5 grams, fiber not given, 180 "
              "calories.\n"
              "Ingredients: not given. Check the package.");
}

}  // namespace
}  // namespace tavelin::food_lookup
