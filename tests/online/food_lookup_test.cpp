/*
 * Tests the food lookup module through a scripted HTTPS seam. Each helper or case installs a
 * ScopedHttps, queues one canned answer (a status and body, or a client failure at a phase), then
 * calls search_usda, search_off or fetch_off_details and checks the FoundMatches or FoundDetails
 * that come back. The expectations pin down the user-facing failure sentences, how fields of the
 * wrong JSON type or blank text are skipped, which nutrient element wins, how amounts are scaled
 * per serving, how control characters are cleaned, how non-finite numbers are dropped, and the
 * exact request paths. A work folder supplies the cache file read by find_saved_search, and the
 * OffLimit fixture swaps in its own monotonic clock to test the wait between searches.
 */
#include "online/food_lookup.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "test_support/scoped_https.h"
#include "test_support/scoped_work_folder.h"

namespace tavelin::food_lookup {
namespace {

using platform::HttpsPhase;
using test::ScopedHttps;

// The busy sentence embeds the HTTP status, so a 500 and a 200 whose body is not usable JSON need
// separate expected texts; both count as busy rather than as an empty result.
const std::string usda_busy_500 =
    "The USDA's FoodData Central is busy right now, so its matches couldn't be fetched (it "
    "answered with code 500). Try again later.";
const std::string usda_busy_200 =
    "The USDA's FoodData Central is busy right now, so its matches couldn't be fetched (it "
    "answered with code 200). Try again later.";
// Expected whenever fetch_off_details gets a code that is not made only of ASCII digits; in that
// case no request is made at all.
const std::string no_product_number =
    "Open Food Facts has no product number for this match, so more details can't be fetched.";
// Expected when the product service gives parsable JSON without a product object, including a 404
// whose JSON shows the product is unknown.
const std::string no_more_details = "Open Food Facts has no more details for this product.";

// One USDA answer holding the given foods, searched through the seam.
FoundMatches usda_answer(uint32_t status, const std::string& body) {
    // The ScopedHttps lives only for this call, so each helper call gets a fresh seam with exactly
    // one queued answer; the query and key are fixed because these tests look only at how the
    // answer is parsed.
    ScopedHttps https;
    https.add_body(status, body);
    return search_usda("apple", "KEY");
}

// The one match of an answer holding one food.
FoodMatch usda_food(const std::string& food) {
    // Wrapping the single food in a foods list lets each test write just the food object. A
    // failure or a dropped food is flagged without stopping the test, and an empty result yields a
    // default FoodMatch so the caller's checks still run.
    FoundMatches found = usda_answer(200, R"({"foods": [)" + food + "]}");
    // The streamed message is only built when the expectation fails, which is when failure holds a
    // sentence, so the dereference never runs on an empty optional.
    EXPECT_FALSE(found.failure) << *found.failure;
    EXPECT_EQ(found.matches.size(), 1u) << food;
    return found.matches.empty() ? FoodMatch{} : found.matches[0];
}

// Same one-answer pattern for the Open Food Facts search, with a fixed query and contact text.
FoundMatches off_answer(uint32_t status, const std::string& body) {
    ScopedHttps https;
    https.add_body(status, body);
    return search_off("oat bar", "me@example.org");
}

// The code 0123 is all digits, so the request really goes out and the queued answer is what gets
// parsed.
FoundDetails off_product(uint32_t status, const std::string& body) {
    ScopedHttps https;
    https.add_body(status, body);
    return fetch_off_details("0123", "me@example.org");
}

// Covers how search_usda turns the transport outcome into either a failure sentence or a list of
// matches. A client failure, 403, 429 and 500 each give their own sentence and no matches. A 200
// that is not JSON counts as busy. A 200 with JSON of the wrong shape is an empty result with no
// failure.
TEST(FoodLookupUsda, StatusAndShapeOfTheAnswer) {
    struct Case {
        const char* name;
        test::HttpsAnswer answer;
        std::optional<std::string> failure;
        size_t matches;
    };
    // In the duplicate-key case the first "foods" holds 1, which is not a list, and no match comes
    // back, so the first occurrence of a key decides. The last case keeps only the food described
    // as "Apple". A food without a description is dropped, and so is one whose description is a
    // number, one whose description holds only a space and a non-breaking space, and a bare string
    // element.
    const Case cases[] = {
        {"client failure", test::HttpsAnswer::failure(HttpsPhase::connect, 12007),
         "The USDA's FoodData Central could not be reached (its address could not be found, so "
         "this computer may not be connected to the internet). The USDA's matches could not be "
         "fetched. Try again later.",
         0},
        {"key refused", test::HttpsAnswer::body(403, "{}"),
         "The USDA's FoodData Central didn't accept your USDA key, so its matches couldn't be "
         "fetched. Check the key in Settings: it must be exactly as in the email from the USDA.",
         0},
        {"hourly limit", test::HttpsAnswer::body(429, "{}"),
         "Your USDA key has reached the USDA's limit of 1,000 searches an hour, so its matches "
         "couldn't be fetched. Try again in an hour.",
         0},
        {"server error", test::HttpsAnswer::body(500, R"({"foods": []})"), usda_busy_500, 0},
        {"an HTML page", test::HttpsAnswer::body(200, "<html>busy</html>"), usda_busy_200, 0},
        {"no foods", test::HttpsAnswer::body(200, R"({"totalHits": 0})"), std::nullopt, 0},
        {"foods not a list", test::HttpsAnswer::body(200, R"({"foods": {}})"), std::nullopt, 0},
        {"not an object", test::HttpsAnswer::body(200, "[1]"), std::nullopt, 0},
        {"the first foods decides",
         test::HttpsAnswer::body(200, R"({"foods": 1, "foods": [{"description": "x"}]})"),
         std::nullopt, 0},
        {"foods without a usable description are left out",
         test::HttpsAnswer::body(200,
                                 R"({"foods": [{"fdcId": 1}, {"description": 5},
                                     {"description": " \u00a0 "}, "apple",
                                     {"description": "Apple"}]})"),
         std::nullopt, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh seam per case keeps one case's queued answer from reaching the next; add takes
        // the whole HttpsAnswer, so client failures and bodies are queued the same way.
        ScopedHttps https;
        https.add(c.answer);
        FoundMatches found = search_usda("apple", "KEY");
        // Comparing the optionals checks both that a failure is present exactly when expected and
        // its wording.
        EXPECT_EQ(found.failure, c.failure);
        EXPECT_EQ(found.matches.size(), c.matches);
    }
}

// Description, brands and ingredients are trimmed. A brandName that is blank after trimming falls
// back to brandOwner, and a non-blank brandName wins over brandOwner. fdcId becomes the code
// whether it is a JSON number or a string of digits, which is trimmed. A non-numeric string gives
// an empty code.
TEST(FoodLookupUsda, NameBrandCodeAndDetails) {
    FoodMatch match = usda_food(
        R"({"fdcId": 123, "description": "  Apple pie ", "brandName": " ",
            "brandOwner": "Acme", "ingredients": " apples, flour "})");
    EXPECT_EQ(match.name, "Apple pie");
    EXPECT_EQ(match.brands, "Acme");
    // fdcId 123, given as a JSON number, comes out as the text "123" with no decimal part.
    EXPECT_EQ(match.code, "123");
    EXPECT_EQ(match.source, FoodSource::Usda);
    ASSERT_TRUE(match.details);
    EXPECT_EQ(match.details->ingredients, "apples, flour");

    EXPECT_EQ(usda_food(R"({"description": "a", "brandName": "B", "brandOwner": "C"})").brands,
              "B");
    EXPECT_EQ(usda_food(R"({"description": "a", "fdcId": "abc"})").code, "");
    EXPECT_EQ(usda_food(R"({"description": "a", "fdcId": " 2345 "})").code, "2345");

    // Details are there even with nothing in them.
    FoodMatch bare = usda_food(R"({"description": "a"})");
    ASSERT_TRUE(bare.details);
    // Equality with a default FoodDetails shows that no optional amount or text is filled in for a
    // food that has only a description.
    EXPECT_EQ(*bare.details, FoodDetails{});
    EXPECT_EQ(bare.code, "");
    EXPECT_EQ(bare.brands, "");
}

// Each amount is taken from a foodNutrients element whose nutrientId matches, read from a number
// or a numeric string; true is not an id. Per these cases, 1005 fills carbs and 1079 fills fiber.
// Sugars try 2000 before 1063. Calories try 1008, then 2047, then 2048. The first element carrying
// an id decides for that id even when its value is unusable, but an id with no usable value lets
// the next id in the order be tried.
TEST(FoodLookupUsda, NutrientsByIdFirstCarrierDecides) {
    struct Case {
        const char* name;
        const char* nutrients;
        std::optional<double> carbs, sugars, fiber, calories;
    };
    // Traced examples: 1005 "n/a" followed by 1005 5 leaves carbs absent. 2000 "n/a" followed by
    // 2000 3.5 gives no value for 2000, so sugars fall to 1063's 2, and without a 1063 element
    // they stay absent. 1008 without a value lets 2048's "300" give 300. A string such as "12 g"
    // is not a number.
    const Case cases[] = {
        {"missing", nullptr, {}, {}, {}, {}},
        {"empty", "[]", {}, {}, {}, {}},
        {"not a list", R"({"nutrientId": 1005, "value": 3})", {}, {}, {}, {}},
        {"id as a string with spaces",
         R"([{"nutrientId": " 1005 ", "value": 12}])",
         12,
         {},
         {},
         {}},
        {"true is no id",
         R"([{"nutrientId": true, "value": 9}, {"nutrientId": 1005, "value": 12}])",
         12,
         {},
         {},
         {}},
        {"elements that are not objects",
         R"([5, "x", null, {"nutrientId": 1079, "value": "2.5"}])",
         {},
         {},
         2.5,
         {}},
        {"an unusable first value hides later ones",
         R"([{"nutrientId": 1005, "value": "n/a"}, {"nutrientId": 1005, "value": 5}])",
         {},
         {},
         {},
         {}},
        {"sugars fall back to 1063",
         R"([{"nutrientId": 2000, "value": "n/a"}, {"nutrientId": 2000, "value": 3.5},
             {"nutrientId": 1063, "value": 2}])",
         {},
         2,
         {},
         {}},
        {"sugars without 1063",
         R"([{"nutrientId": 2000, "value": "n/a"}, {"nutrientId": 2000, "value": 3.5}])",
         {},
         {},
         {},
         {}},
        {"sugars 2000 first",
         R"([{"nutrientId": 1063, "value": 2}, {"nutrientId": 2000, "value": 4}])",
         {},
         4,
         {},
         {}},
        {"calories 1008 first",
         R"([{"nutrientId": 2047, "value": 250}, {"nutrientId": 1008, "value": 52}])",
         {},
         {},
         {},
         52},
        {"calories 2047 before 2048",
         R"([{"nutrientId": 2048, "value": 300}, {"nutrientId": 2047, "value": 250}])",
         {},
         {},
         {},
         250},
        {"calories 2048 last",
         R"([{"nutrientId": 1008}, {"nutrientId": 2048, "value": "300"}])",
         {},
         {},
         {},
         300},
        {"a value with words is unusable",
         R"([{"nutrientId": 1005, "value": "12 g"}])",
         {},
         {},
         {},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string food = R"({"description": "a")";
        // When nutrients is null the foodNutrients field is left out entirely, which is the
        // "missing" case; otherwise the raw JSON text is spliced in as it stands.
        if (c.nutrients) food += std::string(R"(, "foodNutrients": )") + c.nutrients;
        FoodMatch match = usda_food(food + "}");
        // All four amounts are compared in every case, so a value that lands in the wrong field
        // fails as well.
        EXPECT_EQ(match.carbs, c.carbs);
        EXPECT_EQ(match.sugars, c.sugars);
        EXPECT_EQ(match.fiber, c.fiber);
        EXPECT_EQ(match.calories, c.calories);
    }
}

// The serving text joins householdServingFullText with the size and a spelled-out unit.
// Per-serving amounts are the per-100 value times size divided by 100, and only grams and
// milliliters get scaled. The size is rounded to one decimal only for display: 28.35 shows as
// "28.4 grams" and 99.96 as "100 grams", while the scaling uses 28.35 and 99.96 unrounded.
TEST(FoodLookupUsda, ServingSizeAndAmountsPerServing) {
    struct Case {
        const char* serving_fields;
        std::optional<std::string> serving;
        std::optional<double> carbs_per_serving;
    };
    // More traces: 240 GRM with carbs 12 gives 12 × 240 / 100 = 28.8, and the string "250" MLT
    // gives 30. A size of 0 keeps only the household text and no per-serving amount. A negative
    // size with no household text gives no serving. The unknown unit ONZ is lowercased and not
    // scaled. A missing or blank unit leaves "50 " with its trailing space. A unit without a size
    // gives nothing.
    const Case cases[] = {
        {R"("servingSize": 240, "servingSizeUnit": "GRM", "householdServingFullText": "1 cup")",
         "1 cup, 240 grams", 28.8},
        {R"("servingSize": 28.35, "servingSizeUnit": "g")", "28.4 grams", 12 * 28.35 / 100},
        {R"("servingSize": 99.96, "servingSizeUnit": "g")", "100 grams", 12 * 99.96 / 100},
        {R"("servingSize": "250", "servingSizeUnit": "MLT")", "250 milliliters", 30},
        {R"("servingSize": 100, "servingSizeUnit": "ml")", "100 milliliters", 12},
        {R"("servingSize": 0, "servingSizeUnit": "g", "householdServingFullText": "1 cup")",
         "1 cup", std::nullopt},
        {R"("servingSize": -5, "servingSizeUnit": "g")", std::nullopt, std::nullopt},
        {R"("servingSize": 1, "servingSizeUnit": "ONZ")", "1 onz", std::nullopt},
        {R"("servingSize": 50)", "50 ", std::nullopt},
        {R"("servingSize": 50, "servingSizeUnit": " ")", "50 ", std::nullopt},
        {R"("householdServingFullText": " 2 slices ")", "2 slices", std::nullopt},
        {R"("servingSizeUnit": "g")", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.serving_fields);
        // Every case has 12 carbs per 100 grams, so the per-serving value shows the scale factor
        // directly.
        FoodMatch match =
            usda_food(std::string(R"({"description": "a", "foodNutrients": [{"nutrientId": 1005,
                "value": 12}], )") +
                      c.serving_fields + "}");
        // ASSERT ends this case before details is dereferenced.
        ASSERT_TRUE(match.details);
        EXPECT_EQ(match.details->serving, c.serving);
        EXPECT_EQ(match.details->carbs, c.carbs_per_serving);
        // The match keeps the per-100-gram amount whatever the serving is.
        EXPECT_EQ(match.carbs, 12);
    }

    // Each amount known per 100 grams is scaled; the unknown stay unknown.
    FoodMatch all = usda_food(R"({"description": "a", "servingSize": 50, "servingSizeUnit": "g",
        "foodNutrients": [{"nutrientId": 2000, "value": 10}, {"nutrientId": 1079, "value": 4},
                          {"nutrientId": 1008, "value": 200}]})");
    // There is no 1005 element, so carbs per serving stay absent. Sugars 10, fiber 4 and calories
    // 200 are each halved for a 50-gram serving.
    EXPECT_EQ(all.details->carbs, std::nullopt);
    EXPECT_EQ(all.details->sugars, 5);
    EXPECT_EQ(all.details->fiber, 2);
    EXPECT_EQ(all.details->calories, 100);
}

// Each foodMeasures element becomes a FoodPortion of trimmed text, grams, and carbs equal to carbs
// per 100 g × grams / 100, so 1 cup of 240 g at 12 per 100 g gives 28.8. A measure is dropped when
// its text is blank or missing, when the text is "Quantity not specified" in any letter case, when
// gramWeight is missing, zero or negative, or when the element is not an object. gramWeight may be
// a numeric string.
TEST(FoodLookupUsda, PortionsFromMeasures) {
    struct Case {
        const char* measure;
        std::optional<FoodPortion> portion;
    };
    const Case cases[] = {
        {R"({"disseminationText": " 1 cup ", "gramWeight": 240})",
         FoodPortion{"1 cup", 240, 12 * 240.0 / 100}},
        {R"({"disseminationText": "1 oz", "gramWeight": "28.35"})",
         FoodPortion{"1 oz", 28.35, 12 * 28.35 / 100}},
        {R"({"disseminationText": "Quantity not specified", "gramWeight": 100})", std::nullopt},
        {R"({"disseminationText": "QUANTITY NOT SPECIFIED", "gramWeight": 100})", std::nullopt},
        {R"({"disseminationText": "1 cup", "gramWeight": 0})", std::nullopt},
        {R"({"disseminationText": "1 cup", "gramWeight": -1})", std::nullopt},
        {R"({"disseminationText": "1 cup"})", std::nullopt},
        {R"({"disseminationText": " ", "gramWeight": 10})", std::nullopt},
        {R"({"gramWeight": 10})", std::nullopt},
        {R"("1 cup")", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.measure);
        FoodMatch match =
            usda_food(std::string(R"({"description": "a", "foodNutrients": [{"nutrientId": 1005,
                "value": 12}], "foodMeasures": [)") +
                      c.measure + "]}");
        ASSERT_TRUE(match.details);
        // An empty expected list stands for a dropped measure, so one comparison checks both
        // keeping and dropping.
        std::vector<FoodPortion> expected;
        if (c.portion) expected.push_back(*c.portion);
        EXPECT_EQ(match.details->portions, expected);
    }

    // Without carbohydrate per 100 grams a portion has none either; the list
    // keeps the answer's order.
    FoodMatch match = usda_food(R"({"description": "a", "foodMeasures": [
        {"disseminationText": "1 cup", "gramWeight": 240},
        {"disseminationText": "1 tbsp", "gramWeight": 15}]})");
    EXPECT_EQ(match.details->portions, (std::vector<FoodPortion>{{"1 cup", 240, std::nullopt},
                                                                 {"1 tbsp", 15, std::nullopt}}));
    // A foodMeasures object instead of a list yields no portions and no failure.
    EXPECT_EQ(usda_food(R"({"description": "a", "foodMeasures": {}})").details->portions.size(),
              0u);
}

// For Open Food Facts, a client failure gives the phase's reason and says Food lookup could not
// get the matches. Unlike USDA, a 200 that is not JSON is reported as busy without a status code,
// while any other status is busy with its code.
TEST(FoodLookupOff, SearchSentences) {
    struct Case {
        const char* name;
        test::HttpsAnswer answer;
        std::string failure;
    };
    const Case cases[] = {
        {"client failure", test::HttpsAnswer::failure(HttpsPhase::connect, 12002),
         "Open Food Facts could not be reached (it took too long to answer). Food lookup could "
         "not get the matches. Try again later."},
        {"not JSON", test::HttpsAnswer::body(200, "<html>"),
         "Open Food Facts is busy right now, so the matches couldn't be fetched. Try again "
         "later."},
        {"another status", test::HttpsAnswer::body(503, R"({"hits": []})"),
         "Open Food Facts is busy right now, so the matches couldn't be fetched (it answered with "
         "code 503). Try again later."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedHttps https;
        https.add(c.answer);
        FoundMatches found = search_off("oat bar", "me@example.org");
        EXPECT_EQ(found.failure, c.failure);
        EXPECT_TRUE(found.matches.empty());
    }
    // Parsable JSON with no hits list (an empty object, a list, hits as an object, or null) is an
    // empty result, not a failure.
    for (const char* body : {"{}", "[]", R"({"hits": {}})", "null"}) {
        FoundMatches found = off_answer(200, body);
        EXPECT_FALSE(found.failure) << body;
        EXPECT_TRUE(found.matches.empty()) << body;
    }
}

// A hit's name is product_name_en when it is non-blank after trimming, otherwise product_name. A
// hit with neither usable name, or one that is not an object, is dropped. brands may be a list,
// whose trimmed non-empty strings are joined with ", ", or a single string, which is trimmed. code
// must be a string and is trimmed. Per-100-gram nutriments accept numbers and numeric strings.
TEST(FoodLookupOff, Hits) {
    // Only name, brands and code are set, so equality also proves that no amount was filled in.
    auto match = [](std::string name, std::string brands, std::string code) {
        FoodMatch m;
        m.name = std::move(name);
        m.brands = std::move(brands);
        m.code = std::move(code);
        return m;
    };
    struct Case {
        const char* hit;
        std::optional<FoodMatch> expected;
    };
    // Expected for the nutriments case: "60" and " 250 " read as 60 and 250, 20.5 stays as it is,
    // and the empty fiber string leaves fiber absent.
    FoodMatch with_amounts = match("Oat bar", "", "");
    with_amounts.carbs = 60;
    with_amounts.sugars = 20.5;
    with_amounts.calories = 250;
    const Case cases[] = {
        {R"({"product_name_en": "", "product_name": "Oat bar"})", match("Oat bar", "", "")},
        {R"({"product_name_en": " Oat bar ", "product_name": "Barre"})", match("Oat bar", "", "")},
        {R"({"product_name_en": " ", "product_name": 5})", std::nullopt},
        {R"({"code": "1"})", std::nullopt},
        {R"("Oat bar")", std::nullopt},
        {R"({"product_name": "Oat bar", "brands": ["  Acme ", "", 7, "Best"]})",
         match("Oat bar", "Acme, Best", "")},
        {R"({"product_name": "Oat bar", "brands": " Acme "})", match("Oat bar", "Acme", "")},
        {R"({"product_name": "Oat bar", "brands": null})", match("Oat bar", "", "")},
        {R"({"product_name": "Oat bar", "code": " 0123 "})", match("Oat bar", "", "0123")},
        {R"({"product_name": "Oat bar", "code": 123})", match("Oat bar", "", "")},
        {R"({"product_name": "Oat bar", "nutriments": {"carbohydrates_100g": "60",
             "sugars_100g": 20.5, "fiber_100g": "", "energy-kcal_100g": " 250 "}})",
         with_amounts},
        {R"({"product_name": "Oat bar", "nutriments": [1, 2]})", match("Oat bar", "", "")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hit);
        // Each hit is wrapped in its own hits list, so the expected list holds one match or none.
        FoundMatches found = off_answer(200, std::string(R"({"hits": [)") + c.hit + "]}");
        ASSERT_FALSE(found.failure);
        std::vector<FoodMatch> expected;
        if (c.expected) expected.push_back(*c.expected);
        EXPECT_EQ(found.matches, expected);
    }
}

// fetch_off_details reads the per-serving amounts from the *_serving nutriment keys, trims
// serving_size, and prefers a non-blank ingredients_text_en over ingredients_text. A missing
// product or a body that is not an object gives no_more_details. A product that is present but not
// an object gives empty details and no failure.
TEST(FoodLookupOff, Details) {
    FoodDetails full;
    full.serving = "1 bar (40 g)";
    full.carbs = 24;
    full.sugars = 8.5;
    full.calories = 180;
    full.ingredients = "oats, honey";
    struct Case {
        const char* name;
        test::HttpsAnswer answer;
        FoundDetails expected;
    };
    // In the second case ingredients sits in the sixth place of the FoodDetails aggregate and
    // every other member is left empty. The client-failure case shows that a failure while reading
    // gets its own sentence, which names the read phase.
    const Case cases[] = {
        {"a product", test::HttpsAnswer::body(200, R"({"product": {"serving_size": " 1 bar (40 g) ",
             "nutriments": {"carbohydrates_serving": 24, "sugars_serving": "8.5",
                            "fiber_serving": "", "energy-kcal_serving": 180},
             "ingredients_text": "avoine, miel", "ingredients_text_en": "oats, honey"}})"),
         FoundDetails{full, std::nullopt}},
        {"ingredients in the product's language",
         test::HttpsAnswer::body(
             200, R"({"product": {"ingredients_text_en": " ", "ingredients_text": "avoine"}})"),
         FoundDetails{FoodDetails{{}, {}, {}, {}, {}, "avoine", {}}, std::nullopt}},
        {"no product", test::HttpsAnswer::body(200, R"({"status": 0})"),
         FoundDetails{{}, no_more_details}},
        {"not an object", test::HttpsAnswer::body(200, "[]"), FoundDetails{{}, no_more_details}},
        {"a product of another kind", test::HttpsAnswer::body(200, R"({"product": []})"),
         FoundDetails{{}, std::nullopt}},
        {"not JSON", test::HttpsAnswer::body(200, "<html>"),
         FoundDetails{{},
                      "Open Food Facts is busy right now, so more details couldn't be fetched. "
                      "Try again later."}},
        {"another status", test::HttpsAnswer::body(500, R"({"status": 0})"),
         FoundDetails{{},
                      "Open Food Facts is busy right now, so more details couldn't be fetched (it "
                      "answered with code 500). Try again later."}},
        {"client failure", test::HttpsAnswer::failure(HttpsPhase::read, 12030),
         FoundDetails{{},
                      "The answer from Open Food Facts could not be read (no connection could be "
                      "made, so this computer may not be connected to the internet). Food lookup "
                      "could not get more details. Try again later."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedHttps https;
        https.add(c.answer);
        FoundDetails found = fetch_off_details("0123", "me@example.org");
        // Failure and details are compared separately, so a mismatch shows which part is wrong.
        EXPECT_EQ(found.failure, c.expected.failure);
        EXPECT_EQ(found.details, c.expected.details);
    }
}

// The product service answers 404 for a code it does not know; only its JSON
// saying so means there is nothing to fetch, any other 404 is still busy.
TEST(FoodLookupOff, AnUnknownProductHasNoMoreDetails) {
    const std::string busy_404 =
        "Open Food Facts is busy right now, so more details couldn't be fetched (it answered "
        "with code 404). Try again later.";
    struct Case {
        const char* body;
        std::string failure;
    };
    // Status 0 as a number or a string, a missing status, status 1 with a product that is not an
    // object, or a body that is a list all mean the product is unknown. Status 1 with an object
    // product, an HTML page, or an empty body stays busy.
    const Case cases[] = {
        {R"({"code":"0123","status":0,"status_verbose":"product not found"})", no_more_details},
        {R"({"status": "0", "product": {"serving_size": "1 bar"}})", no_more_details},
        {"{}", no_more_details},
        {R"({"status": 1, "product": []})", no_more_details},
        {"[]", no_more_details},
        {R"({"status": 1, "product": {"serving_size": "1 bar"}})", busy_404},
        {"<html>Not Found</html>", busy_404},
        {"", busy_404},
    };
    for (const Case& c : cases) {
        FoundDetails found = off_product(404, c.body);
        EXPECT_EQ(found.failure, c.failure) << c.body;
        // Even a 404 body that holds a product object gives no details.
        EXPECT_EQ(found.details, FoodDetails{}) << c.body;
    }
    // The search service's 404 is not about a product.
    EXPECT_EQ(off_answer(404, R"({"status": 0})").failure,
              "Open Food Facts is busy right now, so the matches couldn't be fetched (it answered "
              "with code 404). Try again later.");
}

// A letter, an empty code, a leading space, full-width digits and a sign are each refused before
// any request. The seam has no answers queued, and its request log must stay empty.
TEST(FoodLookupOff, OnlyCodesOfDigitsAreSent) {
    ScopedHttps https;
    for (const char* code : {"12a4", "", " 0123", "１２", "-1"}) {
        FoundDetails found = fetch_off_details(code, "me@example.org");
        EXPECT_EQ(found.failure, no_product_number) << code;
    }
    EXPECT_TRUE(https.requests().empty());
}

TEST(FoodLookupRequests, HostPathQueryAndUserAgent) {
    // Each service gets its own local port, so the three requests can be told apart by port.
    test::ScopedEndpoints endpoints(web::Endpoints{
        {"localhost", 4431}, {"localhost", 4432}, {"localhost", 4433}, {"localhost", 4434}});
    ScopedHttps https;
    // answer_with answers every request with an empty JSON object, so every call completes and its
    // request is logged.
    https.answer_with(
        [](const platform::HttpsRequest&) { return test::HttpsAnswer::body(200, "{}"); });
    (void)search_usda(" \u00a0apple pie & caf\u00e9\t", "  my/key+1 ");
    (void)search_off("\u2003apple pie & caf\u00e9 ", "  me@example.org\u00a0");
    (void)fetch_off_details("0123", " me@example.org ");

    auto requests = https.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].host, "localhost");
    EXPECT_EQ(requests[0].port, 4431);
    // Query and key are trimmed of regular, non-breaking and tab whitespace and then
    // percent-encoded as UTF-8: a space becomes %20, "/" becomes %2F, "+" becomes %2B, and é
    // becomes %C3%A9. At most 10 results are asked for.
    EXPECT_EQ(requests[0].path,
              "/fdc/v1/foods/search?api_key=my%2Fkey%2B1&query=apple%20pie%20%26%20caf%C3%A9&"
              "pageSize=10");
    EXPECT_EQ(requests[0].user_agent, "Tavelin/1.0");
    EXPECT_EQ(requests[1].port, 4432);
    EXPECT_EQ(requests[1].path,
              "/search?q=apple%20pie%20%26%20caf%C3%A9&page_size=10&fields=code,product_name,"
              "product_name_en,brands,nutriments");
    // The contact is trimmed, including a trailing non-breaking space, and put in parentheses
    // after the product token; the USDA request carries no contact.
    EXPECT_EQ(requests[1].user_agent, "Tavelin/1.0 (me@example.org)");
    EXPECT_EQ(requests[2].port, 4433);
    // The fields asked for are the ones the details parsing reads.
    EXPECT_EQ(requests[2].path,
              "/api/v2/product/0123?fields=serving_size,nutriments,ingredients_text,"
              "ingredients_text_en");
    EXPECT_EQ(requests[2].user_agent, "Tavelin/1.0 (me@example.org)");
}

// Outside data may hold numbers a double cannot: each reads as no number, in
// the answers and in the cache file alike, and is spoken as not given.
TEST(FoodLookupFinite, NonFiniteNumbersAreAbsentEverywhere) {
    // The placeholder file makes the data folder exist before the cache file is written inside it.
    test::ScopedWorkFolder work;
    work.write("data/.keep", "");
    for (const char* value :
         {R"("nan")", R"(" NaN ")", R"("inf")", R"("-inf")", R"("Infinity")", "1e400", "-1e999"}) {
        SCOPED_TRACE(value);
        const std::string v = value;

        // Every numeric field of one food gets the value, and a second 1005 element holds 5. Carbs
        // still end up absent, so a non-finite first element hides the later ones just like any
        // unusable value.
        FoodMatch usda = usda_food(
            R"({"description": "a", "fdcId": )" + v + R"(, "servingSize": )" + v +
            R"(, "servingSizeUnit": "g", "foodNutrients": [{"nutrientId": 1005, "value": )" + v +
            R"(}, {"nutrientId": 1005, "value": 5}], "foodMeasures": [{"disseminationText":
            "1 cup", "gramWeight": )" +
            v + "}]}");
        EXPECT_EQ(usda.code, "");
        EXPECT_EQ(usda.carbs, std::nullopt);
        EXPECT_EQ(usda.details->serving, std::nullopt);
        EXPECT_TRUE(usda.details->portions.empty());
        // An absent amount is shown in words in the list row.
        EXPECT_EQ(match_row_label(usda), "a: carbohydrate not given (USDA).");

        FoundMatches off = off_answer(
            200, R"({"hits": [{"product_name": "b", "nutriments": {"carbohydrates_100g": )" + v +
                     R"(, "energy-kcal_100g": )" + v + "}}]}");
        ASSERT_EQ(off.matches.size(), 1u);
        EXPECT_EQ(off.matches[0].carbs, std::nullopt);
        EXPECT_EQ(calories_text(off.matches[0].calories), "calories not given");

        FoundDetails product = off_product(
            200, R"({"product": {"nutriments": {"carbohydrates_serving": )" + v + "}}}");
        EXPECT_EQ(product.details.carbs, std::nullopt);

        // Each loop overwrites the cache file. The portion with non-finite grams is dropped, while
        // the 15-gram portion is kept with its non-finite carbs read as absent.
        work.write("data/food lookups.json",
                   R"({"searches": [{"words": "c", "saved": "2024-03-05 19:05", "matches": [
                      {"name": "c", "carbs": )" +
                       v + R"(, "more": {"calories": )" + v +
                       R"(, "portions": [{"name": "1 cup", "grams": )" + v +
                       R"(}, {"name": "1 tbsp", "grams": 15, "carbs": )" + v + "}]}}]}]}");
        // find_saved_search looks the saved search up by its words, "c".
        auto saved = find_saved_search("c");
        ASSERT_TRUE(saved);
        const FoodMatch& cached = saved->matches.at(0);
        EXPECT_EQ(cached.carbs, std::nullopt);
        EXPECT_EQ(cached.details->calories, std::nullopt);
        EXPECT_EQ(cached.details->portions,
                  (std::vector<FoodPortion>{{"1 tbsp", 15, std::nullopt}}));
        EXPECT_EQ(amount_text(cached.carbs, "carbohydrate"), "carbohydrate not given");
    }
}

// Every text a food service gives reaches the window whole: a NUL (raw or
// \u0000) would end a list row or a box, so controls go, line breaks and
// tabs become spaces, and a text with nothing left is no text. The cache
// file, written from such answers, is read the same way.
TEST(FoodLookupHostileTexts, EveryShownTextIsOneLineWithoutControls) {
    using namespace std::string_literals;
    test::ScopedWorkFolder work;
    struct Case {
        std::string json;  // a JSON string, quotes included
        std::optional<std::string> text;
    };
    const Case cases[] = {
        {R"("Apple\u0000 pie")", "Apple pie"},
        {"\"Apple\0pie\""s, "Applepie"},
        {R"("\u0000")", std::nullopt},
        {"\"\0\""s, std::nullopt},
        {R"(" \u0001\u001b\u007f\u0085\u009f ")", std::nullopt},
        {R"(" \u0000 Apple \u0000 ")", "Apple"},
        {R"("Apple\tpie")", "Apple pie"},
        {R"("Apple\r\npie")", "Apple pie"},
        {"\"Apple\r\n\tpie\"", "Apple pie"},
        {R"("Cr\u00e8me br\u00fbl\u00e9e")",
         "Cr\xC3\xA8me br\xC3\xBBl\xC3\xA9"
         "e"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const std::string& t = c.json;
        // An empty string stands in wherever a dropped text shows up as an empty string rather
        // than as an absent optional.
        const std::string e = c.text.value_or("");

        // The same text goes into every USDA text field. The second food's brandName is that text
        // with brandOwner "Owner", so a brandName cleaned to nothing falls back to the owner.
        FoundMatches usda =
            usda_answer(200, R"({"foods": [{"description": )" + t + R"(, "brandOwner": )" + t +
                                 R"(, "householdServingFullText": )" + t + R"(, "ingredients": )" +
                                 t + R"(, "foodMeasures": [{"disseminationText": )" + t +
                                 R"(, "gramWeight": 10}]}, {"description": "x", "brandName": )" +
                                 t + R"(, "brandOwner": "Owner"}]})");
        ASSERT_FALSE(usda.failure);
        // When the text cleans to nothing, the first food loses its description and is skipped,
        // leaving only the second.
        ASSERT_EQ(usda.matches.size(), c.text ? 2u : 1u);
        if (c.text) {
            const FoodMatch& first = usda.matches[0];
            EXPECT_EQ(first.name, e);
            EXPECT_EQ(first.brands, e);
            EXPECT_EQ(first.details->serving, e);
            EXPECT_EQ(first.details->ingredients, e);
            EXPECT_EQ(first.details->portions, (std::vector<FoodPortion>{{e, 10, std::nullopt}}));
        }
        EXPECT_EQ(usda.matches.back().brands, c.text ? e : "Owner");

        // The first hit's English name falls back to "Fallback", and its brands list loses an
        // entry cleaned to nothing; the second hit has the text as its single brand string.
        FoundMatches off =
            off_answer(200, R"({"hits": [{"product_name_en": )" + t +
                                R"(, "product_name": "Fallback", "brands": [)" + t +
                                R"(, "Acme"]}, {"product_name": "y", "brands": )" + t + "}]}");
        ASSERT_EQ(off.matches.size(), 2u);
        EXPECT_EQ(off.matches[0].name, c.text ? e : "Fallback");
        EXPECT_EQ(off.matches[0].brands, c.text ? e + ", Acme" : "Acme");
        EXPECT_EQ(off.matches[1].brands, e);

        FoundDetails product = off_product(200, R"({"product": {"serving_size": )" + t +
                                                    R"(, "ingredients_text_en": )" + t +
                                                    R"(, "ingredients_text": "fallback"}})");
        EXPECT_EQ(product.details.serving, c.text);
        EXPECT_EQ(product.details.ingredients, c.text ? e : "fallback");

        // Cache file: the first match, named with the text, is dropped when the name cleans to
        // nothing. The second match keeps its details, and its portion is dropped only if the
        // portion's name is emptied.
        work.write("data/food lookups.json",
                   R"({"searches": [{"words": "c", "saved": "2024-03-05 19:05", "matches": [
                      {"name": )" +
                       t + R"(, "brands": )" + t + R"(}, {"name": "z", "more": {"serving": )" + t +
                       R"(, "ingredients": )" + t + R"(, "portions": [{"name": )" + t +
                       R"(, "grams": 5}]}}]}]})");
        std::optional<SavedFoodSearch> saved = find_saved_search("c");
        ASSERT_TRUE(saved);
        ASSERT_EQ(saved->matches.size(), c.text ? 2u : 1u);
        if (c.text) {
            EXPECT_EQ(saved->matches[0].name, e);
            EXPECT_EQ(saved->matches[0].brands, e);
        }
        const FoodDetails& more = *saved->matches.back().details;
        EXPECT_EQ(more.serving, c.text);
        EXPECT_EQ(more.ingredients, c.text);
        EXPECT_EQ(more.portions.size(), c.text ? 1u : 0u);
    }
}

// A product's code is never shown and must stay the product's own: it is
// not cleaned, and one that is not all digits is never sent.
TEST(FoodLookupHostileTexts, CodesStayAsGiven) {
    // The code is trimmed but keeps its NUL. The expected literal is split so that "\0" followed
    // by 3 is not read as one octal escape, and the length 4 keeps the embedded NUL.
    FoundMatches off =
        off_answer(200, R"({"hits": [{"product_name": "y", "code": " 12\u00003 "}]})");
    ASSERT_EQ(off.matches.size(), 1u);
    EXPECT_EQ(off.matches[0].code, std::string("12\0"
                                               "3",
                                               4));
    ScopedHttps https;
    // The NUL makes the code not all digits, so it is refused before any request is sent.
    EXPECT_EQ(fetch_off_details(off.matches[0].code, "me@example.org").failure, no_product_number);
    EXPECT_TRUE(https.requests().empty());
}

// servingSize 1e300 g with carbs of 1e300 per 100 g gives a scaled product that overflows, so
// carbs per serving are absent. Fiber 2 × 1e300 / 100 = 2e298 is finite and kept. The 1e300-gram
// portion's carbs overflow and are absent as well.
TEST(FoodLookupFinite, AmountsThatOverflowWhenScaledAreAbsent) {
    FoodMatch match = usda_food(R"({"description": "a", "servingSize": 1e300,
        "servingSizeUnit": "g", "foodNutrients": [{"nutrientId": 1005, "value": 1e300},
        {"nutrientId": 1079, "value": 2}], "foodMeasures": [{"disseminationText": "a lot",
        "gramWeight": 1e300}]})");
    ASSERT_TRUE(match.details);
    EXPECT_EQ(match.carbs, 1e300);
    EXPECT_EQ(match.details->carbs, std::nullopt);
    ASSERT_TRUE(match.details->fiber);
    EXPECT_DOUBLE_EQ(*match.details->fiber, 2e298);
    ASSERT_EQ(match.details->portions.size(), 1u);
    EXPECT_EQ(match.details->portions[0].carbs, std::nullopt);
    // The details text must show an overflowed amount in words, never as "inf", both in the
    // per-serving line and in the portion line.
    std::string text = usda_details_text(*match.details);
    EXPECT_EQ(text.find("inf"), std::string::npos) << text;
    EXPECT_NE(text.find("Per serving: carbohydrate not given, "), std::string::npos) << text;
    EXPECT_NE(text.find(": carbohydrate not given.\n"), std::string::npos) << text;
}

// The search limit, on a clock of the test's own.
class OffLimit : public ::testing::Test {
protected:
    using Clock = std::chrono::steady_clock;

    // next is static, so each fixture starts one hour after the previous one, which is far longer
    // than the one-minute window. The lambda captures this, so the destructor must put the clock
    // back before the fixture is destroyed.
    OffLimit() {
        // Later than any reading an earlier test left, so they are all dropped.
        static Clock::time_point next = Clock::now() + std::chrono::hours(24 * 365);
        now_ = next;
        next += std::chrono::hours(1);
        set_monotonic_clock([this] { return now_; });
        // Every test starts with no wait.
        EXPECT_EQ(off_wait_seconds(), std::nullopt);
    }
    ~OffLimit() override { set_monotonic_clock(nullptr); }

    void searches(int count) {
        ScopedHttps https;  // nothing answers: failed searches count too
        for (int i = 0; i < count; ++i) {
            // With no answer queued, each search fails, yet it still counts toward the limit.
            EXPECT_TRUE(search_off("oat bar", "me@example.org").failure);
        }
    }
    void advance(std::chrono::milliseconds by) { now_ += by; }

    Clock::time_point now_;
};

TEST_F(OffLimit, TenSearchesAMinute) {
    searches(9);
    EXPECT_EQ(off_wait_seconds(), std::nullopt);
    {
        // Details are not held back and do not count.
        ScopedHttps https;
        (void)fetch_off_details("0123", "me@example.org");
    }
    EXPECT_EQ(off_wait_seconds(), std::nullopt);
    searches(1);
    EXPECT_EQ(off_wait_seconds(), 60);
    advance(std::chrono::milliseconds(12'500));
    EXPECT_EQ(off_wait_seconds(), 48);
    advance(std::chrono::milliseconds(59'900 - 12'500));
    EXPECT_EQ(off_wait_seconds(), 1);
    advance(std::chrono::milliseconds(100));
    EXPECT_EQ(off_wait_seconds(), std::nullopt);
}

// At t = 0 one search, then ten searches at 30 s. The wait runs until the oldest of the last ten
// turns 60 seconds old: at 30 s that is 30 seconds away. At 60 s the first search has dropped out,
// and the ten at 30 s still need 30 more seconds. At 90 s there is no wait.
TEST_F(OffLimit, TheWaitCountsFromTheOldestOfTheLastTen) {
    searches(1);
    advance(std::chrono::seconds(30));
    searches(10);
    // Eleven in the last minute: the wait runs until the oldest turns 60 s old.
    EXPECT_EQ(off_wait_seconds(), 30);
    advance(std::chrono::seconds(30));
    // The first is dropped now; the other ten are 30 seconds old.
    EXPECT_EQ(off_wait_seconds(), 30);
    advance(std::chrono::seconds(30));
    EXPECT_EQ(off_wait_seconds(), std::nullopt);
}

}  // namespace
}  // namespace tavelin::food_lookup
