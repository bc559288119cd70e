// The saved food lookups are read whole on the user-interface thread for every
// lookup without internet and rewritten whole after every search, and the
// file never shrinks: both must stay quick for a cache of years of searches.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "foundation/files.h"
#include "online/food_lookup.h"
#include "platform/platform.h"

namespace {

namespace fs = std::filesystem;
using namespace tavelin;

// A USDA match as the branded-food answers give them: long ingredient
// lists, a serving size and a few listed amounts.
FoodMatch usda_match(std::mt19937& random, int number) {
    // Each amount is a whole number of hundredths from 0 to 99.99: a draw of 12345 gives 2345
    // after the modulo and 23.45 after dividing by 100.
    auto amount = [&] { return static_cast<double>(random() % 10000) / 100; };
    FoodMatch match;
    match.code = std::to_string(2000000 + number);
    match.name = "Whole grain oat cereal with honey and almonds, number " + std::to_string(number);
    match.brands = "Acme Breakfast Foods Company";
    match.carbs = amount();
    match.sugars = amount();
    match.fiber = amount();
    match.calories = amount() * 4;
    match.source = FoodSource::Usda;
    FoodDetails details;
    details.serving = "1 cup, 55 grams";
    details.carbs = amount();
    details.sugars = amount();
    details.fiber = amount();
    details.calories = amount() * 4;
    details.ingredients =
        "WHOLE GRAIN OATS, SUGAR, ALMONDS, HONEY, CORN STARCH, SALT, BROWN SUGAR SYRUP, "
        "TRIPOTASSIUM PHOSPHATE, CANOLA OIL, NATURAL FLAVOR, VITAMIN E (MIXED TOCOPHEROLS) ADDED "
        "TO PRESERVE FRESHNESS. VITAMINS AND MINERALS: CALCIUM CARBONATE, IRON AND ZINC "
        "(MINERAL NUTRIENTS), VITAMIN C (SODIUM ASCORBATE), A B VITAMIN (NIACINAMIDE).";
    // The tablespoon portion carries no third amount, so the saved file also holds a portion
    // written without one.
    details.portions = {{"1 cup", 55, amount()},
                        {"1 oz", 28.35, amount()},
                        {"1 tbsp", 3.4, std::nullopt},
                        {"1 serving", 55, amount()}};
    match.details = std::move(details);
    return match;
}

std::vector<FoodMatch> matches_for(std::mt19937& random, int search) {
    std::vector<FoodMatch> matches;
    // Numbers run search * 10 + i, so each search gets its own codes: search 3 gets 2000030 to
    // 2000039.
    for (int i = 0; i < 10; ++i) matches.push_back(usda_match(random, search * 10 + i));
    return matches;
}

std::string words_of(int search) {
    return "oat cereal " + std::to_string(search);
}

// A working folder of its own with data/food lookups.json holding `searches`
// searches of 10 USDA matches each.
class CacheFolder {
public:
    // The new folder becomes the process's working folder until the destructor puts the previous
    // one back.
    explicit CacheFolder(int searches) : previous_(fs::current_path()) {
        std::random_device device;
        path_ = fs::temp_directory_path() / ("tavelin-bench-" + std::to_string(device()));
        fs::create_directories(path_ / "data");
        fs::current_path(path_);
        // A fixed seed makes every run write the same amounts, so file sizes and timings compare
        // across runs.
        std::mt19937 random(42);
        FoodLookups lookups;
        for (int i = 0; i < searches; ++i) {
            lookups.searches.push_back(
                SavedFoodSearch{food_lookup::search_key(words_of(i)), 0, matches_for(random, i)});
        }
        files::RewriteHold hold;
        // take and save_lookups return a value that tests true on failure, so ok_ is true only
        // when both return nothing; the hold is taken before the save that uses it.
        ok_ = !hold.take(food_lookup::lookups_path()) && !food_lookup::save_lookups(hold, lookups);
    }
    ~CacheFolder() {
        std::error_code ignored;
        // The old working folder is restored before the removal, and errors from either step are
        // ignored.
        fs::current_path(previous_, ignored);
        fs::remove_all(path_, ignored);
    }
    bool ok() const { return ok_; }
    int64_t file_size() const {
        std::error_code ignored;
        // With the error_code overload a missing file gives the all-ones size, which this cast
        // turns into -1.
        return static_cast<int64_t>(fs::file_size(food_lookup::lookups_path(), ignored));
    }

private:
    fs::path previous_;
    fs::path path_;
    bool ok_ = false;
};

void BM_FindSavedSearch(benchmark::State& state) {
    CacheFolder folder(static_cast<int>(state.range(0)));
    if (!folder.ok()) {
        state.SkipWithError("the cache could not be written");
        return;
    }
    // The middle saved search is looked up: with 500 searches, that is "oat cereal 250".
    const std::string words = words_of(static_cast<int>(state.range(0)) / 2);
    for (auto _ : state) {
        auto found = food_lookup::find_saved_search(words);
        if (!found) {
            state.SkipWithError("not found");
            break;
        }
        benchmark::DoNotOptimize(found);
    }
    state.counters["file_bytes"] = static_cast<double>(folder.file_size());
}
BENCHMARK(BM_FindSavedSearch)->Arg(500)->Unit(benchmark::kMillisecond);

void BM_SaveSearch(benchmark::State& state) {
    CacheFolder folder(static_cast<int>(state.range(0)));
    if (!folder.ok()) {
        state.SkipWithError("the cache could not be written");
        return;
    }
    std::mt19937 random(7);
    // The replacement matches are built once, outside the timing, from search 1000, so their codes
    // (2010000 to 2010009) differ from every saved match.
    const std::vector<FoodMatch> matches = matches_for(random, 1000);
    int next = 0;
    for (auto _ : state) {
        // Each save replaces one of the saved searches, so the cache keeps its size.
        auto failure = food_lookup::save_search(words_of(next), matches);
        // next cycles through 0 to range - 1, so each save names a search already in the cache:
        // with 500, saves 0 to 499, then 0 again.
        next = (next + 1) % static_cast<int>(state.range(0));
        if (failure) {
            state.SkipWithError(failure->c_str());
            break;
        }
    }
    // The size is read after the last save, so it shows whether repeated saves grew the file.
    state.counters["file_bytes"] = static_cast<double>(folder.file_size());
}
BENCHMARK(BM_SaveSearch)->Arg(500)->Unit(benchmark::kMillisecond);

}  // namespace
