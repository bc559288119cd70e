// Food lookups: searches in the USDA's FoodData Central and Open Food Facts,
// the saved lookups in data/food lookups.json for use without internet, and
// every text the Food lookup window speaks about a food. Failures come back
// as finished sentences; nothing here shows or logs a lookup.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/files.h"
#include "foundation/timeutil.h"
#include "online/json.h"

namespace tavelin {

enum class FoodSource : uint8_t { Usda, OpenFoodFacts };

// An amount a database lists for a food, such as "1 cup".
struct FoodPortion {
    std::string name;             // never empty
    double grams = 0;             // the amount's weight
    std::optional<double> carbs;  // grams of carbohydrate in that amount
    friend bool operator==(const FoodPortion&, const FoodPortion&) = default;
};

// What is known beyond the search; amounts are per serving.
struct FoodDetails {
    std::optional<std::string> serving;  // "1 cup, 240 grams"
    std::optional<double> carbs;
    std::optional<double> sugars;
    std::optional<double> fiber;
    std::optional<double> calories;  // kilocalories
    std::optional<std::string> ingredients;
    std::vector<FoodPortion> portions;  // always empty for Open Food Facts
    friend bool operator==(const FoodDetails&, const FoodDetails&) = default;
};

// One food a search found; amounts are per 100 grams. Every amount read from
// outside is finite: anything else counts as not given.
struct FoodMatch {
    std::string code;    // the USDA's id or the product number; may be empty
    std::string name;    // never empty
    std::string brands;  // joined by ", "; may be empty
    std::optional<double> carbs;
    std::optional<double> sugars;
    std::optional<double> fiber;
    std::optional<double> calories;  // kilocalories
    FoodSource source = FoodSource::OpenFoodFacts;
    // Always there for a USDA match; fetched separately for Open Food Facts.
    std::optional<FoodDetails> details;
    friend bool operator==(const FoodMatch&, const FoodMatch&) = default;
};

struct SavedFoodSearch {
    std::string words;  // the search key
    MinuteStamp saved = 0;
    std::vector<FoodMatch> matches;
    friend bool operator==(const SavedFoodSearch&, const SavedFoodSearch&) = default;
};

struct SavedFoodDetails {
    std::string code;  // an Open Food Facts product number
    MinuteStamp saved = 0;
    FoodDetails details;
    friend bool operator==(const SavedFoodDetails&, const SavedFoodDetails&) = default;
};

// The whole cache, in file order.
struct FoodLookups {
    std::vector<SavedFoodSearch> searches;
    std::vector<SavedFoodDetails> details;
    friend bool operator==(const FoodLookups&, const FoodLookups&) = default;
};

namespace food_lookup {

// ---- Reading the answers and the cache file --------------------------------

// A String trimmed but otherwise as written, for a key, a code or a stamp:
// never shown, and a product's code must stay its own. None for anything
// else (or no value), and for a blank String.
[[nodiscard]] std::optional<std::string_view> key_text(const JsonValue* value);

// A String as the window shows it (unicode::shown_line); none for anything
// else (or no value), and for a String with nothing left.
[[nodiscard]] std::optional<std::string> usable_text(const JsonValue* value);

// A Number, or a String holding one, that is finite: "nan", "inf" or a number
// too large for a double counts as no number at all.
[[nodiscard]] std::optional<double> usable_number(const JsonValue* value);

// ---- Requests and answers ----------------------------------------------------

// The matches of one search (possibly none), or why there are none.
struct FoundMatches {
    std::vector<FoodMatch> matches;
    std::optional<std::string> failure;
};

struct FoundDetails {
    FoodDetails details;
    std::optional<std::string> failure;
};

// Up to 10 matches from the USDA's FoodData Central, with their details.
[[nodiscard]] FoundMatches search_usda(std::string_view words, std::string_view key);

// Up to 10 matches from Open Food Facts, without details. Every call counts
// against the limit of 10 searches a minute, whether or not it succeeds.
[[nodiscard]] FoundMatches search_off(std::string_view words, std::string_view email);

// The details of an Open Food Facts product; only codes of digits are sent.
// Not held back by the search limit.
[[nodiscard]] FoundDetails fetch_off_details(std::string_view code, std::string_view email);

// None, or the whole seconds (at least 1) to wait before the next Open Food
// Facts search.
[[nodiscard]] std::optional<int64_t> off_wait_seconds();

// The monotonic clock the search limit is measured on; tests set their own,
// and an empty function puts the real one back.
using MonotonicClock = std::function<std::chrono::steady_clock::time_point()>;
void set_monotonic_clock(MonotonicClock clock);

// ---- The cache -----------------------------------------------------------------

// data/food lookups.json
[[nodiscard]] std::filesystem::path lookups_path();

// The words split at white space, lower-cased and joined by one space.
[[nodiscard]] std::string search_key(std::string_view words);

// Never fails: a missing or unreadable file, or one that is not a cache,
// reads as an empty cache, and entries that cannot be read are dropped.
[[nodiscard]] FoodLookups load_lookups(const std::filesystem::path& path);

// Writes the whole cache to lookups_path() through a ".new" file, inside
// the caller's hold of that file (taken from the read the lookups were made
// from). Without that hold nothing is written: one that found no data
// folder says why, and any other is refused as a hold kept elsewhere.
// A file there that cannot be read as JSON is first renamed aside (and the
// new name noted in the problem log), never written over.
[[nodiscard]] std::optional<std::string> save_lookups(const files::RewriteHold& hold,
                                                      const FoodLookups& lookups);

// Replaces any saved search with the same key by one saved now. Holds the
// file from the read through the rename, so that a save of another copy's
// meanwhile is kept; a hold kept elsewhere through the whole wait changes
// nothing and gives its sentence.
[[nodiscard]] std::optional<std::string> save_search(std::string_view words,
                                                     const std::vector<FoodMatch>& matches);

// Replaces any saved details with exactly this code by ones saved now,
// held as save_search is.
[[nodiscard]] std::optional<std::string> save_details(std::string_view code,
                                                      const FoodDetails& details);

// The first saved search with the words' key that has matches.
[[nodiscard]] std::optional<SavedFoodSearch> find_saved_search(std::string_view words);

// The first saved details with exactly this code (not trimmed, not folded).
[[nodiscard]] std::optional<SavedFoodDetails> find_saved_details(std::string_view code);

struct MergedLookups {
    FoodLookups lookups;
    size_t searches = 0;  // searches added or replaced
    size_t details = 0;   // product details added or replaced
};

// Another copy's cache merged into ours: a key we lack is appended; one we
// have is replaced in place only when theirs was saved strictly later.
[[nodiscard]] MergedLookups merge_lookups(const FoodLookups& ours, const FoodLookups& theirs);

// ---- Texts -----------------------------------------------------------------------

// Rounded to tenths, half away from zero: "12", "12.5", never an exponent.
[[nodiscard]] std::string tenths_text(double amount);

// "carbohydrate not given", "sugars 1 gram", "fiber 2.5 grams".
[[nodiscard]] std::string amount_text(std::optional<double> grams, std::string_view name);

// "calories not given", "52 calories".
[[nodiscard]] std::string calories_text(std::optional<double> kilocalories);

// The Matches list's row: name, carbohydrate per 100 grams and the source.
[[nodiscard]] std::string match_row_label(const FoodMatch& match);

// Five lines about the match at `index` (from 0) of `count`.
[[nodiscard]] std::string match_description(const FoodMatch& match, size_t index, size_t count);

[[nodiscard]] std::string usda_details_text(const FoodDetails& details);

// `saved` is the minute the details were saved, when they come from the cache.
[[nodiscard]] std::string off_details_text(const FoodDetails& details,
                                           std::optional<MinuteStamp> saved);

}  // namespace food_lookup
}  // namespace tavelin
