/*
 * Exercises the food lookup cache in data/food lookups.json. Saved searches are found by a
 * normalised key of their words, and product details by exact code. The tests cover the file's
 * exact JSON layout, how merging two caches chooses entries, and what a save does when the file or
 * data folder is missing, the file is unreadable, or another copy holds it. The fixture gives each
 * test a fresh work folder with a data folder and a clock fixed at 2024-03-07 09:30:45, so saves
 * are stamped at(7, 9, 30). It also applies default settings to the problem log, which the tests
 * read back. A whole cache is saved by taking a RewriteHold on lookups_path first and passing it
 * to save_lookups. The tests after the POSIX guard run two copies at once.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "data/backups.h"
#include "foundation/files.h"
#include "foundation/problem_log.h"
#include "foundation/settings.h"
#include "foundation/text_format.h"
#include "foundation/timeutil.h"
#include "online/food_lookup.h"
#include "test_support/interrupted_writes.h"
#include "test_support/scoped_overrides.h"
#include "test_support/scoped_work_folder.h"
#include "test_support/two_copies.h"

namespace tavelin::food_lookup {
namespace {

// Relative path, under the work folder, of the file the save and find functions read and write.
constexpr std::string_view cache = "data/food lookups.json";

// Builds a March 2024 minute stamp. make_stamp's optional is dereferenced unchecked, so callers
// pass only real dates.
MinuteStamp at(int64_t day, int64_t hour, int64_t minute) {
    return *timeutil::make_stamp(2024, 3, day, hour, minute);
}

// A match with only name and code set and every other field left at its default.
FoodMatch off_match(std::string name, std::string code = {}) {
    FoodMatch match;
    match.name = std::move(name);
    match.code = std::move(code);
    return match;
}

// Words are stored as given, so expected values must already be in search_key form.
SavedFoodSearch search(std::string words, MinuteStamp saved, std::vector<FoodMatch> matches = {}) {
    return SavedFoodSearch{std::move(words), saved, std::move(matches)};
}

// An empty serving leaves FoodDetails::serving at its default rather than setting it to an empty
// string.
SavedFoodDetails saved_details(std::string code, MinuteStamp saved, std::string serving = {}) {
    FoodDetails details;
    if (!serving.empty()) details.serving = std::move(serving);
    return SavedFoodDetails{std::move(code), saved, std::move(details)};
}

// A cache holding every kind of value the file knows.
FoodLookups golden_lookups() {
    // Carbs 34.5, fiber 1.6 and calories 265 are per 100 g, and the 125 g slice scales them by
    // 1.25 to 43.125, 2 and 331.25.
    FoodMatch pie;
    pie.code = "123";
    pie.name = "Apple pie";
    pie.carbs = 34.5;
    pie.fiber = 1.6;
    pie.calories = 265;
    pie.source = FoodSource::Usda;
    // Positional order is serving, carbs, sugars, fiber, calories, ingredients, portions, the same
    // order the "more" object uses in golden_file.
    pie.details = FoodDetails{"1 slice, 125 grams",
                              43.125,
                              std::nullopt,
                              2,
                              331.25,
                              std::nullopt,
                              {{"1 slice", 125, 43.125}, {"1 oz", 28.35, std::nullopt}}};
    // The quote in the name and the comma in brands test escaping and field separation.
    FoodMatch deluxe = off_match("Pie \"deluxe\"", "0123");
    deluxe.brands = "Acme, Best";
    FoodLookups lookups;
    lookups.searches = {search("apple pie", at(5, 19, 5), {pie, deluxe}),
                        search("oat bar", at(6, 8, 0))};
    lookups.details = {SavedFoodDetails{
        "0123", at(6, 8, 1),
        FoodDetails{"1 bar (40 g)", 24, 8.5, std::nullopt, 180, "oats, honey", {}}}};
    return lookups;
}

// The exact bytes save_lookups writes for golden_lookups. Keys come in a fixed order, unset
// numbers are null, and an unset code or brands is an empty string. "source" appears only for usda
// and "more" only when details are set. A CRLF follows each comma between portions, matches and
// searches, and there is no final newline.
const std::string golden_file =
    R"({"searches": [{"words": "apple pie", "saved": "2024-03-05 19:05", "matches": [)"
    R"({"code": "123", "name": "Apple pie", "brands": "", "carbs": 34.5, "sugars": null, )"
    R"("fiber": 1.6, "calories": 265, "source": "usda", "more": {"serving": "1 slice, 125 grams", )"
    R"("carbs": 43.125, "sugars": null, "fiber": 2, "calories": 331.25, "ingredients": null, )"
    R"("portions": [{"name": "1 slice", "grams": 125, "carbs": 43.125},)"
    "\r\n"
    R"({"name": "1 oz", "grams": 28.35, "carbs": null}]}},)"
    "\r\n"
    R"({"code": "0123", "name": "Pie \"deluxe\"", "brands": "Acme, Best", "carbs": null, )"
    R"("sugars": null, "fiber": null, "calories": null}]},)"
    "\r\n"
    R"({"words": "oat bar", "saved": "2024-03-06 08:00", "matches": []}], )"
    R"j("details": [{"code": "0123", "saved": "2024-03-06 08:01", "serving": "1 bar (40 g)", )j"
    R"("carbs": 24, "sugars": 8.5, "fiber": null, "calories": 180, "ingredients": "oats, honey", )"
    R"("portions": []}]})";

class FoodLookupCache : public ::testing::Test {
protected:
    // Stamps keep only the minute, so the 45 seconds are dropped and saves record 09:30.
    FoodLookupCache() : clock_(platform::LocalTime{2024, 3, 7, 9, 30, 45}) {
        // Saves fail when the data folder is missing, as NoDataFolderNoFile shows.
        std::filesystem::create_directories(work_.path() / "data");
        // Refusals are then logged to data/problem log.txt, which several tests read.
        settings::apply_to_problem_log(Settings{});
    }

    std::string file() const { return work_.read(cache); }
    void write(std::string_view bytes) const { work_.write(cache, bytes); }
    FoodLookups loaded() const { return load_lookups(lookups_path()); }
    // As Import saves a whole cache: inside the file's hold.
    static std::optional<std::string> save_whole(const FoodLookups& lookups) {
        files::RewriteHold hold;
        // A hold that cannot be taken returns its error text just as save_lookups returns its own
        // failures.
        if (auto error = hold.take(lookups_path())) return error->text;
        return save_lookups(hold, lookups);
    }
    // A backup, outside the data folder, of lookups holding the one search
    // "put back".
    Backup backup_to_put_back() const {
        const std::string path = "elsewhere/food lookups 2024-03-01 10-00-00.json";
        // The file name and the Backup fields below carry the same time, 2024-03-01 10:00.
        work_.write(path, R"({"searches": [{"words": "put back", "saved": "2024-03-01 10:00", )"
                          R"("matches": []}], "details": []})");
        return Backup{BackupKind::food_lookups, at(1, 10, 0), "2024-03-01 10-00-00",
                      work_.path() / path};
    }
    // Every backup in the Backups folder, one after another.
    std::string backed_up() const {
        std::string all;
        // Directory order is unspecified, so callers only search the joined text for substrings.
        for (const auto& copy : std::filesystem::directory_iterator("data/Backups")) {
            all += work_.read(platform::path_to_utf8(copy.path()));
        }
        return all;
    }

    // work_ is declared before clock_, so it is built first and exists when the constructor body
    // uses it.
    test::ScopedWorkFolder work_;
    test::ScopedClock clock_;
};

TEST_F(FoodLookupCache, GoldenFileByteForByteAndBack) {
    ASSERT_EQ(save_whole(golden_lookups()), std::nullopt);
    EXPECT_EQ(file(), golden_file);
    EXPECT_EQ(loaded(), golden_lookups());
    // No temporary is left beside the file after a successful save.
    EXPECT_TRUE(work_.temporaries("data").empty());

    // A leading byte-order mark is skipped.
    write("\xEF\xBB\xBF" + golden_file);
    EXPECT_EQ(loaded(), golden_lookups());
}

TEST_F(FoodLookupCache, SearchKey) {
    // Leading and trailing Unicode spaces, including no-break, em and ideographic ones, are
    // trimmed. Inner runs become one ASCII space, and case is folded beyond ASCII, for example Α
    // to α. Input that is only whitespace gives an empty key.
    const std::pair<std::string, std::string> cases[] = {
        {" \u00a0Apple\u2003\u2003PIE\t\r\n", "apple pie"},
        {"APPLE pie", "apple pie"},
        {"\u00c9CLAIR  \u0391\u03b2", "\u00e9clair \u03b1\u03b2"},
        {" \u3000 ", ""},
        {"", ""},
    };
    for (const auto& [words, key] : cases) EXPECT_EQ(search_key(words), key) << words;
}

TEST_F(FoodLookupCache, SavedSearchesAreFoundByTheirKey) {
    EXPECT_EQ(find_saved_search("apple pie"), std::nullopt);
    // The stored entry uses the key, "apple pie", and the minute from the fixture clock.
    ASSERT_EQ(save_search("  Apple\u00a0 PIE ", {off_match("Pie")}), std::nullopt);
    EXPECT_EQ(
        loaded().searches,
        (std::vector<SavedFoodSearch>{search("apple pie", at(7, 9, 30), {off_match("Pie")})}));
    for (const char* words : {"apple pie", "APPLE   pie", "\tapple pie\n"}) {
        auto found = find_saved_search(words);
        ASSERT_TRUE(found) << words;
        EXPECT_EQ(found->saved, at(7, 9, 30));
        EXPECT_EQ(found->matches, std::vector<FoodMatch>{off_match("Pie")});
    }
    // A prefix or the same letters without the space is a different key and finds nothing.
    EXPECT_EQ(find_saved_search("apple"), std::nullopt);
    EXPECT_EQ(find_saved_search("applepie"), std::nullopt);
}

TEST_F(FoodLookupCache, SavingAgainReplacesAndMovesToTheEnd) {
    ASSERT_EQ(save_search("apple pie", {off_match("First")}), std::nullopt);
    ASSERT_EQ(save_search("oat bar", {off_match("Bar")}), std::nullopt);
    clock_.set(platform::LocalTime{2024, 3, 7, 9, 31, 5});
    // The key equals the earlier entry's, so that entry is removed and the new one is appended
    // after "oat bar" with the later minute, 09:31.
    ASSERT_EQ(save_search("Apple Pie", {off_match("Second")}), std::nullopt);
    EXPECT_EQ(loaded().searches, (std::vector<SavedFoodSearch>{
                                     search("oat bar", at(7, 9, 30), {off_match("Bar")}),
                                     search("apple pie", at(7, 9, 31), {off_match("Second")})}));
}

TEST_F(FoodLookupCache, OneKeyTwiceInTheFile) {
    // The first has no matches, so the second is found; the next save removes both.
    write(R"({"searches": [{"words": "apple pie", "saved": "2024-03-01 10:00", "matches": []},
        {"words": "oat bar", "saved": "2024-03-01 10:00", "matches": [{"name": "Bar"}]},
        {"words": "apple pie", "saved": "2024-03-02 10:00", "matches": [{"name": "Second"}]},
        {"words": "apple pie", "saved": "2024-03-03 10:00", "matches": [{"name": "Third"}]}]})");
    // The 03-01 entry has no matches and is skipped, and the search stops at the first
    // match-bearing entry, 03-02, not the later 03-03.
    auto found = find_saved_search("apple pie");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->saved, at(2, 10, 0));
    EXPECT_EQ(found->matches, std::vector<FoodMatch>{off_match("Second")});

    // "oat bar" keeps its place, all three "apple pie" entries are dropped, and one new entry is
    // appended.
    ASSERT_EQ(save_search("apple pie", {off_match("New")}), std::nullopt);
    EXPECT_EQ(loaded().searches, (std::vector<SavedFoodSearch>{
                                     search("oat bar", at(1, 10, 0), {off_match("Bar")}),
                                     search("apple pie", at(7, 9, 30), {off_match("New")})}));
}

TEST_F(FoodLookupCache, SearchesWithoutMatchesAreNeverFound) {
    ASSERT_EQ(save_search("apple pie", {}), std::nullopt);
    // An entry with no matches is still written to the file, but the find below ignores it.
    EXPECT_EQ(loaded().searches.size(), 1u);
    EXPECT_EQ(find_saved_search("apple pie"), std::nullopt);
}

TEST_F(FoodLookupCache, SavedDetailsByExactCode) {
    ASSERT_EQ(save_details("0123", FoodDetails{"1 bar", 24, {}, {}, {}, {}, {}}), std::nullopt);
    ASSERT_EQ(save_details("555", FoodDetails{}), std::nullopt);
    clock_.set(platform::LocalTime{2024, 3, 7, 10, 0, 0});
    // Saving the same code again moves "0123" after "555" and restamps it at 10:00.
    ASSERT_EQ(save_details("0123", FoodDetails{"2 bars", 48, {}, {}, {}, {}, {}}), std::nullopt);

    // Codes are compared exactly: neither a leading zero nor surrounding space is ignored.
    EXPECT_EQ(find_saved_details("123"), std::nullopt);
    EXPECT_EQ(find_saved_details(" 0123"), std::nullopt);
    auto found = find_saved_details("0123");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->saved, at(7, 10, 0));
    EXPECT_EQ(found->details.serving, "2 bars");
    EXPECT_EQ(found->details.carbs, 48);
    FoodLookups now = loaded();
    ASSERT_EQ(now.details.size(), 2u);
    EXPECT_EQ(now.details[0].code, "555");
    EXPECT_EQ(now.details[1].code, "0123");
}

TEST_F(FoodLookupCache, FilesThatHoldNoCache) {
    struct Case {
        const char* name;
        std::optional<std::string> bytes;  // none: no file
    };
    const Case cases[] = {
        {"missing", std::nullopt},
        {"empty", ""},
        {"not UTF-8", "{\"searches\": [\xFF]}"},
        {"not JSON", "searches"},
        {"a top-level array", "[]"},
        {"lists of another kind", R"({"searches": {}, "details": "x"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The file is removed first so one case's bytes cannot carry into the next.
        std::filesystem::remove(work_.path() / "data" / "food lookups.json");
        if (c.bytes) write(*c.bytes);
        EXPECT_EQ(loaded(), FoodLookups{});
        EXPECT_EQ(find_saved_search("apple pie"), std::nullopt);
        EXPECT_EQ(find_saved_details("0123"), std::nullopt);
    }
    // Another copy's file may be anywhere.
    std::filesystem::create_directories(work_.path() / "other");
    work_.write("other/food lookups.json", golden_file);
    // load_lookups reads from any path it is given, not only lookups_path.
    EXPECT_EQ(load_lookups(work_.path() / "other" / "food lookups.json"), golden_lookups());
}

TEST_F(FoodLookupCache, EntriesThatCannotBeReadAreDropped) {
    // Searches are dropped for an impossible date (Feb 30), words blank after trimming, a missing
    // or non-string field, or an entry that is not an object. Words and stamps are trimmed, and
    // non-array matches read as none. Details with blank code or an unparseable stamp are dropped.
    // A non-string serving is ignored and the carbs string " 12.5 " is parsed.
    write(R"({"searches": [
        {"words": "feb", "saved": "2024-02-30 10:00", "matches": [{"name": "x"}]},
        {"words": " ", "saved": "2024-03-01 10:00", "matches": [{"name": "x"}]},
        {"words": "no time", "matches": [{"name": "x"}]},
        {"words": 5, "saved": "2024-03-01 10:00"},
        "apple",
        {"words": " Kept ", "saved": " 2024-03-01 10:00 ", "matches": "none"}],
      "details": [
        {"code": " ", "saved": "2024-03-01 10:00"},
        {"code": "1", "saved": "yesterday"},
        {"code": " 0123 ", "saved": "2024-03-01 10:00", "serving": 5, "carbs": " 12.5 "}]})");
    FoodLookups lookups = loaded();
    EXPECT_EQ(lookups.searches, std::vector<SavedFoodSearch>{search("Kept", at(1, 10, 0))});
    FoodDetails details;
    details.carbs = 12.5;
    EXPECT_EQ(lookups.details, (std::vector<SavedFoodDetails>{{"0123", at(1, 10, 0), details}}));

    // The next save writes back only what was read.
    ASSERT_EQ(save_search("apple", {}), std::nullopt);
    EXPECT_EQ(file().find("feb"), std::string::npos);
    EXPECT_EQ(file().find("no time"), std::string::npos);
    // "Kept" plus the newly saved "apple".
    EXPECT_EQ(loaded().searches.size(), 2u);
}

TEST_F(FoodLookupCache, MatchesAsTheFileHoldsThem) {
    FoodDetails empty_details;
    FoodMatch usda = off_match("Pie");
    usda.source = FoodSource::Usda;
    FoodMatch trimmed = off_match("Pie", "42");
    trimmed.brands = "Acme";
    trimmed.carbs = 12.5;
    trimmed.calories = 0;
    FoodMatch with_portions = off_match("Pie");
    with_portions.details = FoodDetails{};
    // grams "-1" parses to -1, so zero and negative weights are kept. Portions with no weight, a
    // blank name, or non-numeric grams are dropped.
    with_portions.details->portions = {{"none", 0, std::nullopt}, {"less", -1, 2}};
    FoodMatch with_empty_details = off_match("Pie");
    with_empty_details.details = empty_details;
    struct Case {
        const char* match;
        std::optional<FoodMatch> expected;
    };
    // Each case is followed by an "After" match, so a dropped match must not take later ones with
    // it. Strings are trimmed and numeric strings parsed, while non-numeric values and a numeric
    // code are ignored. "source" must be exactly "usda" after trimming. A "more" that is null or
    // not an object still sets empty details.
    const Case cases[] = {
        {R"({"name": "Pie"})", off_match("Pie")},
        {R"({"name": " "})", std::nullopt},
        {R"({"code": "1"})", std::nullopt},
        {"[]", std::nullopt},
        {R"({"name": " Pie ", "code": " 42 ", "brands": " Acme ", "carbs": "12.5",
            "sugars": "n/a", "fiber": true, "calories": 0})",
         trimmed},
        {R"({"name": "Pie", "code": 42, "brands": [], "carbs": null})", off_match("Pie")},
        {R"({"name": "Pie", "source": "usda"})", usda},
        {R"({"name": "Pie", "source": "USDA"})", off_match("Pie")},
        {R"({"name": "Pie", "source": " usda "})", usda},
        {R"({"name": "Pie", "more": null})", with_empty_details},
        {R"({"name": "Pie", "more": [1]})", with_empty_details},
        {R"({"name": "Pie", "more": {"portions": [{"name": "none", "grams": 0},
            {"name": "less", "grams": "-1", "carbs": 2}, {"name": "no weight"},
            {"name": " ", "grams": 1}, {"name": "words", "grams": "ten"}]}})",
         with_portions},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.match);
        write(std::string(R"({"searches": [{"words": "pie", "saved": "2024-03-01 10:00",
            "matches": [)") +
              c.match + R"(, {"name": "After"}]}]})");
        std::vector<FoodMatch> expected;
        if (c.expected) expected.push_back(*c.expected);
        expected.push_back(off_match("After"));
        ASSERT_EQ(loaded().searches.size(), 1u);
        EXPECT_EQ(loaded().searches[0].matches, expected);
    }
}

TEST_F(FoodLookupCache, DetailsOfNullsAreWrittenBackAsAnObject) {
    write(R"({"searches": [{"words": "pie", "saved": "2024-03-01 10:00",
        "matches": [{"name": "Pie", "more": null}]}]})");
    // save_details rewrites the whole file, so the match read earlier is written back too.
    ASSERT_EQ(save_details("1", FoodDetails{}), std::nullopt);
    EXPECT_NE(file().find(R"({"code": "", "name": "Pie", "brands": "", "carbs": null, )"
                          R"("sugars": null, "fiber": null, "calories": null, "more": )"
                          R"({"serving": null, "carbs": null, "sugars": null, "fiber": null, )"
                          R"("calories": null, "ingredients": null, "portions": []}})"),
              std::string::npos)
        << file();
}

TEST_F(FoodLookupCache, Merge) {
    const MinuteStamp ten = at(5, 10, 0);
    const MinuteStamp ten_one = at(5, 10, 1);
    struct Case {
        const char* name;
        std::vector<SavedFoodSearch> ours, theirs, merged;
        size_t count;
    };
    const Case cases[] = {
        {"same minute",
         {search("a", ten), search("b", ten)},
         {search("a", ten, {off_match("x")})},
         {search("a", ten), search("b", ten)},
         0},
        {"earlier",
         {search("a", ten_one)},
         {search("a", ten, {off_match("x")})},
         {search("a", ten_one)},
         0},
        {"a minute later, in place",
         {search("a", ten), search("b", ten)},
         {search("a", ten_one, {off_match("x")})},
         {search("a", ten_one, {off_match("x")}), search("b", ten)},
         1},
        {"a new key",
         {search("a", ten)},
         {search("c", ten)},
         {search("a", ten), search("c", ten)},
         1},
        {"one key twice in theirs, the second later",
         {search("a", ten)},
         {search("c", ten), search("c", ten_one, {off_match("x")})},
         {search("a", ten), search("c", ten_one, {off_match("x")})},
         2},
        {"one key twice in theirs, the second no later",
         {},
         {search("c", ten_one), search("c", ten, {off_match("x")}), search("c", ten_one)},
         {search("c", ten_one)},
         1},
        {"only the first of our twins is compared",
         {search("a", ten), search("a", at(9, 0, 0))},
         {search("a", ten_one, {off_match("x")})},
         {search("a", ten_one, {off_match("x")}), search("a", at(9, 0, 0))},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MergedLookups merged = merge_lookups(FoodLookups{c.ours, {}}, FoodLookups{c.theirs, {}});
        EXPECT_EQ(merged.lookups.searches, c.merged);
        EXPECT_EQ(merged.searches, c.count);
        EXPECT_EQ(merged.details, 0u);
    }

    // Product details by exact code, with a count of their own.
    FoodLookups ours{{search("a", ten)}, {saved_details("0123", ten), saved_details("7", ten)}};
    FoodLookups theirs{{},
                       {saved_details("123", ten), saved_details("0123", ten_one, "1 bar"),
                        saved_details("7", ten, "2 bars")}};
    MergedLookups merged = merge_lookups(ours, theirs);
    EXPECT_EQ(merged.searches, 0u);
    EXPECT_EQ(merged.details, 2u);
    EXPECT_EQ(merged.lookups.searches, ours.searches);
    EXPECT_EQ(merged.lookups.details,
              (std::vector<SavedFoodDetails>{saved_details("0123", ten_one, "1 bar"),
                                             saved_details("7", ten), saved_details("123", ten)}));
}

TEST_F(FoodLookupCache, NoDataFolderNoFile) {
    std::filesystem::remove(work_.path() / "data");
    std::optional<std::string> failure = save_search("apple", {off_match("Apple")});
    ASSERT_TRUE(failure);
    // The cause sits in the parentheses between this phrase and the closing ")." checked below.
    EXPECT_EQ(failure->rfind("This lookup could not be saved for use without internet (", 0), 0u)
        << *failure;
    EXPECT_EQ(failure->substr(failure->size() - 2), ").");
    EXPECT_FALSE(work_.exists("data"));
    // A whole cache saved in a hold that found no data folder.
    files::RewriteHold hold;
    // take returning an error means the hold was not obtained, yet save_lookups is still called
    // with it.
    ASSERT_TRUE(hold.take(lookups_path()));
    failure = save_lookups(hold, golden_lookups());
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->rfind("This lookup could not be saved for use without internet (", 0), 0u)
        << *failure;
    EXPECT_FALSE(work_.exists("data"));
}

// A whole cache is written only inside the lookups file's own hold: one
// never taken, or taken of another file, writes nothing, as a hold kept by
// another copy would, and says so in the problem log.
TEST_F(FoodLookupCache, AWholeCacheIsNeverWrittenOutsideTheFilesHold) {
    const std::string refused = platform::path_to_utf8(lookups_path()) +
                                " is in use by another copy of Tavelin, so nothing in it was "
                                "changed. Please try again in a moment.";
    for (bool another_file : {false, true}) {
        SCOPED_TRACE(another_file ? "another file's hold" : "no hold");
        write(golden_file);
        // The log's current size marks where this case's lines begin, so the find below looks only
        // past it.
        const size_t logged = work_.read("data/problem log.txt").size();
        files::RewriteHold hold;
        if (another_file) {
            // Taking the settings file's hold succeeds, but it is not the lookups file's hold, so
            // the save is still refused.
            ASSERT_FALSE(hold.take(settings::file_path()));
        }
        EXPECT_EQ(save_lookups(hold, FoodLookups{}), refused);
        EXPECT_EQ(file(), golden_file);
        EXPECT_TRUE(work_.temporaries("data").empty());
        EXPECT_NE(work_.read("data/problem log.txt").find(refused, logged), std::string::npos);
    }
}

TEST_F(FoodLookupCache, AFailedWriteLeavesTheOldFileAsItWas) {
    ASSERT_EQ(save_search("apple", {off_match("Apple")}), std::nullopt);
    const std::string before = file();
    std::optional<std::string> failure;
    {
        // While this object exists, creating the temporary file fails, so the save cannot
        // complete.
        test::ScopedRefusedTemporaries refused;
        failure = save_search("oat bar", {off_match("Bar")});
    }
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->rfind("This lookup could not be saved for use without internet (", 0), 0u)
        << *failure;
    EXPECT_EQ(file(), before);
}

TEST_F(FoodLookupCache, AnUnreadableFileIsMovedAsideIntact) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"not UTF-8", "{\"searches\": [\xFF\xFE]}"},
        {"not JSON", "{\"searches\": [ cut off"},
        {"nothing", ""},
    };
    // The first unreadable file goes to this name, and later ones to "(unreadable 2)",
    // "(unreadable 3)" and so on, because earlier ones stay in place.
    std::string aside = "data/food lookups (unreadable).json";
    int number = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write(c.bytes);
        // An empty file counts as unreadable and is moved aside, unlike the valid JSON of another
        // shape in the next test.
        ASSERT_EQ(save_search("apple", {off_match("Apple")}), std::nullopt);
        EXPECT_EQ(work_.read(aside), c.bytes);
        EXPECT_EQ(loaded().searches.size(), 1u);
        // Dropping "data/" leaves the bare file name the problem log is expected to mention.
        std::string name = aside.substr(5);
        EXPECT_NE(work_.read("data/problem log.txt").find(name), std::string::npos)
            << work_.read("data/problem log.txt");
        aside = "data/food lookups (unreadable " + std::to_string(++number) + ").json";
    }

    // Saving a whole cache (as an import does) moves it aside too.
    write("\xFF");
    ASSERT_EQ(save_whole(golden_lookups()), std::nullopt);
    EXPECT_EQ(work_.read(aside), "\xFF");
    EXPECT_EQ(file(), golden_file);
}

TEST_F(FoodLookupCache, JsonOfAnotherShapeIsReplaced) {
    // Valid JSON of the wrong shape is overwritten in place rather than moved aside.
    write("[]");
    ASSERT_EQ(save_search("apple", {off_match("Apple")}), std::nullopt);
    EXPECT_EQ(loaded().searches.size(), 1u);
    EXPECT_FALSE(work_.exists("data/food lookups (unreadable).json"));
}

TEST_F(FoodLookupCache, WhenTheMoveFailsNothingIsWritten) {
    // Every name we would move it to is taken.
    work_.write("data/food lookups (unreadable).json", "taken");
    // Numbers 2 through 100 plus the unnumbered name fill every name the save tries, so it gives
    // up without trying 101.
    for (int number = 2; number <= 100; ++number) {
        work_.write("data/food lookups (unreadable " + std::to_string(number) + ").json", "taken");
    }
    write("\xFF unreadable");
    std::optional<std::string> failure = save_search("apple", {off_match("Apple")});
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->rfind("This lookup could not be saved for use without internet (", 0), 0u)
        << *failure;
    EXPECT_EQ(file(), "\xFF unreadable");
    EXPECT_FALSE(work_.exists("data/food lookups (unreadable 101).json"));
}

// What a save cut short left beside the file goes with the next save, which
// holds the file, so no live writer can own it; the name older versions
// used waits an hour, as it may be theirs.
TEST_F(FoodLookupCache, ASaveClearsWhatASaveCutShortLeft) {
    // The numbered temporary is removed by the save, while the plain ".new" name is left because
    // it is under an hour old.
    work_.write("data/food lookups.json.4242-0.new", "{\"searches\": [");
    work_.write("data/food lookups.json.new", "{\"searches\": [");
    ASSERT_EQ(save_search("apple", {off_match("Apple")}), std::nullopt);
    EXPECT_EQ(work_.temporaries("data"), std::vector<std::string>{"food lookups.json.new"});
    EXPECT_EQ(loaded().searches.size(), 1u);
}

// Another copy keeps the file held through the whole wait: the save says so
// in the one sentence and changes nothing, the problem log says it once, and
// a save once the other copy has let go goes through.
TEST_F(FoodLookupCache, ASaveWhileAnotherCopyHoldsTheFileChangesNothing) {
    struct Case {
        std::string what;
        std::function<std::optional<std::string>()> save;
    };
    const std::vector<Case> cases = {
        {"a search", [] { return save_search("oat bar", {off_match("Bar")}); }},
        {"a product's details", [] { return save_details("0123", FoodDetails{}); }},
    };
    const std::string in_use =
        platform::path_to_utf8(lookups_path()) + " is in use by another copy of Tavelin";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write(golden_file);
        const size_t logged = work_.read("data/problem log.txt").size();
        {
            // The file stays held elsewhere until let_go or the end of this scope.
            test::ScopedHeldElsewhere other(false, lookups_path());
            ASSERT_TRUE(other.taken());
            EXPECT_EQ(c.save(),
                      in_use + ", so nothing in it was changed. Please try again in a moment.");
            EXPECT_EQ(file(), golden_file);
            EXPECT_TRUE(work_.temporaries("data").empty());
            const std::string log = work_.read("data/problem log.txt").substr(logged);
            EXPECT_NE(log.find(in_use), std::string::npos) << log;
            // The first and last positions match, so the message was logged once.
            EXPECT_EQ(log.find(in_use), log.rfind(in_use)) << log;

            EXPECT_EQ(c.save(), std::nullopt);
            EXPECT_TRUE(other.let_go());
        }
        // Once the other copy has let go, the file no longer holds golden_file, so a save wrote to
        // it.
        EXPECT_NE(file(), golden_file);
    }
}

#ifndef _WIN32
// The names used below are already lowercase with single spaces, so exact comparison matches their
// stored keys.
bool has_search(const FoodLookups& lookups, std::string_view words) {
    return std::any_of(lookups.searches.begin(), lookups.searches.end(),
                       [&](const SavedFoodSearch& s) { return s.words == words; });
}

bool has_details(const FoodLookups& lookups, std::string_view code) {
    return std::any_of(lookups.details.begin(), lookups.details.end(),
                       [&](const SavedFoodDetails& d) { return d.code == code; });
}

// Two copies saving searches and product details at the same moment, on a
// disk slow to fill each new file: every save is reported done and kept.
TEST_F(FoodLookupCache, TwoCopiesSavingAtOnceKeepEverySave) {
    constexpr int each = 25;
    // Each new file fills slowly, widening the window in which the two copies' writes overlap.
    test::ScopedSlowNewFiles slow(std::chrono::milliseconds(2));
    // The result holds each copy's failure texts, and empty text means all 50 of its saves
    // reported done.
    const auto said = test::said_by_two_copies_at_once([](int copy) {
        std::string failures;
        for (int i = 0; i < each; ++i) {
            const std::string name = text::format("copy {} food {}", copy, i);
            if (auto failed = save_search(name, {off_match("Food")})) failures += *failed + "\n";
            if (auto failed = save_details(name, FoodDetails{})) failures += *failed + "\n";
        }
        return failures;
    });
    ASSERT_TRUE(said);
    EXPECT_EQ((*said)[0], "");
    EXPECT_EQ((*said)[1], "");
    const FoodLookups now = loaded();
    std::string missing;
    for (int copy : {0, 1}) {
        for (int i = 0; i < each; ++i) {
            const std::string name = text::format("copy {} food {}", copy, i);
            if (!has_search(now, name)) missing += "the search " + name + "\n";
            if (!has_details(now, name)) missing += "the details of " + name + "\n";
        }
    }
    EXPECT_EQ(missing, "");
    EXPECT_TRUE(work_.temporaries("data").empty());
}

// Another copy keeps saving searches while this one keeps putting back a
// backup of the saved lookups: each put-back that says it is done still
// holds the backup's search when this copy next looks, and every save
// reported done is in the file afterwards or in the lookups as they were,
// which the put-back kept in the Backups folder.
TEST_F(FoodLookupCache, APutBackBesideACopySavingLookupsLosesNeither) {
    const Backup backup = backup_to_put_back();
    write(R"({"searches": [], "details": []})");
    constexpr int saves = 60;
    auto words = [](int i) { return "meal " + std::to_string(i); };
    std::string kept_aside;
    bool put_back = false;
    int undone = 0;
    // The first lambda returns true when a save reports done, and the result lists the indices of
    // those saves. The second runs repeatedly alongside them.
    const auto saved = test::appends_while_changing(
        saves, [&](int i) { return !save_search(words(i), {off_match("Meal")}); },
        [&] {
            // If the last put-back reported done and its search has since vanished, a concurrent
            // save wrote over it with older content.
            if (put_back && !has_search(loaded(), "put back")) ++undone;
            const backups::PutBackResult result = backups::put_back(backup);
            EXPECT_TRUE(result.put_back) << result.text;
            put_back = result.put_back;
            // The lookups as they were, read before the next put-back can prune them.
            kept_aside += backed_up();
        });
    ASSERT_TRUE(saved);
    EXPECT_GT(saved->size(), 0u);
    if (put_back && !has_search(loaded(), "put back")) ++undone;
    EXPECT_EQ(undone, 0);

    const FoodLookups now = loaded();
    std::string lost;
    for (int i : *saved) {
        if (!has_search(now, words(i)) &&
            kept_aside.find("\"words\": \"" + words(i) + "\"") == std::string::npos) {
            lost += words(i) + "\n";
        }
    }
    EXPECT_EQ(lost, "") << "of " << saved->size();
}

// Another copy saves a search from inside the put-back's own write of the
// file: it waits for the hold the put-back keeps from its backup of the
// file through its rename, then adds its search to what was put back. The
// search saved before the put-back is in the backup it made.
TEST_F(FoodLookupCache, ASaveDuringAPutBacksWriteWaitsForItAndBothAreKept) {
    const Backup backup = backup_to_put_back();
    ASSERT_EQ(save_search("before", {}), std::nullopt);
    const auto stopped = test::said_after_a_stop(
        [](const std::filesystem::path& path, platform::WriteMode mode) {
            return mode == platform::WriteMode::create_new &&
                   platform::path_to_utf8(path.filename()).starts_with("food lookups.json.");
        },
        [&](int copy) -> std::string {
            // Copy 1 saves and copy 0 puts back. Success is mapped to "Saved." so both copies
            // report text.
            if (copy == 1) return save_search("theirs", {}).value_or("Saved.");
            return backups::put_back(backup).text;
        });
    ASSERT_TRUE(stopped);
    EXPECT_TRUE(stopped->stopped);
    EXPECT_TRUE(stopped->second_waited) << "the other copy's save did not wait for the put-back";
    EXPECT_TRUE(stopped->said[0].starts_with("Put back the saved food lookups from "))
        << stopped->said[0];
    EXPECT_EQ(stopped->said[1], "Saved.");
    const FoodLookups now = loaded();
    std::vector<std::string> searches;
    for (const SavedFoodSearch& s : now.searches) searches.push_back(s.words);
    // The put-back replaced "before", and "theirs" was added after it. "before" survives only in
    // the backup checked next.
    EXPECT_EQ(searches, (std::vector<std::string>{"put back", "theirs"}));
    const std::string kept_aside = backed_up();
    EXPECT_NE(kept_aside.find("\"words\": \"before\""), std::string::npos) << kept_aside;
}
#endif

}  // namespace
}  // namespace tavelin::food_lookup
