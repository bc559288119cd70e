// The food services' answers come from outside, so their readers meet
// anything: the input is the body of the USDA search, the Open Food Facts
// search and the Open Food Facts product answer. Beyond not crashing: every
// failure is one finished sentence; every text the window shows is whole
// UTF-8 on one line, with no NUL or other control character; every amount is
// finite and written without an exponent; and what is saved for use without
// internet reads back as the same matches and details.
#include <chrono>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "online/food_lookup.h"
#include "outside_checks.h"
#include "platform/platform.h"

using namespace tavelin;
using fuzz::require;

namespace {

uint32_t answer_status = 200;
std::string_view answer_body;

void check_amount(std::optional<double> amount) {
    if (!amount) return;
    require(std::isfinite(*amount), "an amount is finite");
    require(fuzz::is_plain_number(food_lookup::tenths_text(*amount)),
            "an amount is written without an exponent");
    const std::string calories = food_lookup::calories_text(amount);
    require(fuzz::is_plain_number(calories.substr(0, calories.find(' '))),
            "calories are written without an exponent");
}

void check_window_text(std::string_view text) {
    require(fuzz::is_whole_text(text, true), "a shown text is whole UTF-8 without controls");
}

void check_details(const FoodDetails& details, bool usda) {
    // A size without a unit leaves a space at the end of the serving.
    if (details.serving) {
        require(!details.serving->empty() && fuzz::is_whole_text(*details.serving), "the serving");
    }
    if (details.ingredients) fuzz::require_shown_line(*details.ingredients, false, "ingredients");
    for (std::optional<double> amount :
         {details.carbs, details.sugars, details.fiber, details.calories}) {
        check_amount(amount);
    }
    require(usda || details.portions.empty(), "only the USDA lists portions");
    for (const FoodPortion& portion : details.portions) {
        fuzz::require_shown_line(portion.name, false, "a portion's name");
        require(std::isfinite(portion.grams) && portion.grams > 0, "a portion weighs something");
        check_amount(portion.grams);
        check_amount(portion.carbs);
    }
    check_window_text(usda ? food_lookup::usda_details_text(details)
                           : food_lookup::off_details_text(details, std::nullopt));
}

// The matches as the cache reads them back: a serving read from the file is
// trimmed like every other text there, and only a USDA size without a unit
// ("28.4 ") ends in a space.
std::vector<FoodMatch> as_saved(std::vector<FoodMatch> matches) {
    for (FoodMatch& match : matches) {
        if (match.details && match.details->serving) {
            match.details->serving = std::string(unicode::trim(*match.details->serving));
        }
    }
    return matches;
}

void check_matches(const food_lookup::FoundMatches& found, FoodSource source) {
    if (found.failure) {
        fuzz::require_sentence(*found.failure, "a failed search is one sentence");
        require(found.matches.empty(), "a failure comes without matches");
        return;
    }
    require(found.matches.size() <= 1'000'000, "matches are bounded by the answer");
    for (size_t i = 0; i < found.matches.size(); ++i) {
        const FoodMatch& match = found.matches[i];
        require(match.source == source, "the source");
        fuzz::require_shown_line(match.name, false, "a match's name");
        fuzz::require_shown_line(match.brands, true, "a match's brands");
        // The code is never shown; it only has to be text.
        require(utf8::is_valid(match.code), "a code is UTF-8");
        for (std::optional<double> amount :
             {match.carbs, match.sugars, match.fiber, match.calories}) {
            check_amount(amount);
        }
        require((source == FoodSource::Usda) == match.details.has_value(),
                "only a USDA match comes with its details");
        if (match.details) check_details(*match.details, true);
        const std::string row = food_lookup::match_row_label(match);
        require(fuzz::is_whole_text(row), "a Matches row is one whole line");
        check_window_text(food_lookup::match_description(match, i, found.matches.size()));
    }
    if (found.matches.empty()) return;
    // Saved for use without internet, and read back as found.
    if (food_lookup::save_search("fuzz words", found.matches)) return;
    std::optional<SavedFoodSearch> saved = food_lookup::find_saved_search("fuzz words");
    require(saved && saved->matches == as_saved(found.matches), "saved matches read back the same");
}

void check_details_answer(const food_lookup::FoundDetails& found) {
    if (found.failure) {
        fuzz::require_sentence(*found.failure, "a failed fetch is one sentence");
        require(found.details == FoodDetails{}, "a failure comes without details");
        return;
    }
    check_details(found.details, false);
    if (food_lookup::save_details("0123", found.details)) return;
    std::optional<SavedFoodDetails> saved = food_lookup::find_saved_details("0123");
    require(saved && saved->details == found.details, "saved details read back the same");
    check_window_text(food_lookup::off_details_text(saved->details, saved->saved));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::enter_scratch_folder("tavelin-food-answers-fuzz");
    platform::overrides().https = [](const platform::HttpsRequest&, uint32_t& status,
                                     const platform::HttpsPieces& pieces) {
        status = answer_status;
        (void)pieces(answer_body);
        return std::optional<platform::HttpsError>();
    };
    // A minute passes between any two readings of the clock, so the search
    // limit never holds a search back and its list never grows.
    food_lookup::set_monotonic_clock([] {
        static std::chrono::steady_clock::time_point now;
        now += std::chrono::minutes(1);
        return now;
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    answer_body = std::string_view(reinterpret_cast<const char*>(data), size);

    answer_status = 200;
    check_matches(food_lookup::search_usda("apple", "KEY"), FoodSource::Usda);
    check_matches(food_lookup::search_off("oat bar", "me@example.org"), FoodSource::OpenFoodFacts);
    require(!food_lookup::off_wait_seconds(), "the search limit is kept by the clock");
    check_details_answer(food_lookup::fetch_off_details("0123", "me@example.org"));

    // A product the service does not know comes with a 404.
    answer_status = 404;
    check_details_answer(food_lookup::fetch_off_details("0123", "me@example.org"));
    return 0;
}
