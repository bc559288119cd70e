// The saved lookups, data/food lookups.json: read leniently, written whole.
#include <utility>

#include "data/log.h"
#include "foundation/files.h"
#include "foundation/folders.h"
#include "foundation/problem_log.h"
#include "foundation/text_format.h"
#include "foundation/unicode.h"
#include "foundation/utf8.h"
#include "online/food_lookup.h"

namespace tavelin::food_lookup {

namespace {

constexpr std::string_view file_name = "food lookups.json";
// Names tried, in order, for a cache that could not be read.
constexpr int aside_names = 100;

// ---- Writing ----------------------------------------------------------------

// Writes the text json::write gives for the cache's tree (objects on one
// line, array elements split by a comma and CR LF), without building the
// tree: for a cache of megabytes, the tree cost as much as the writing.
// Values go through json::write, so texts and numbers read back the same.
class CacheWriter {
public:
    explicit CacheWriter(std::string& out) : out_(out) {}

    void lookups(const FoodLookups& lookups) {
        out_ += '{';
        name("searches", true);
        array(lookups.searches, [&](const SavedFoodSearch& search) { this->search(search); });
        name("details", false);
        array(lookups.details, [&](const SavedFoodDetails& saved) { saved_details(saved); });
        out_ += '}';
    }

private:
    // Our names are plain ASCII words: nothing in them needs an escape.
    void name(std::string_view key, bool first) {
        if (!first) out_ += ", ";
        out_ += '"';
        out_ += key;
        out_ += "\": ";
    }
    void text(std::string_view value) {
        json::write(JsonValue::of_string(std::string(value)), out_);
    }
    void number(double value) { json::write(JsonValue::of_number(value), out_); }
    void text_or_null(const std::optional<std::string>& value) {
        if (value) {
            text(*value);
        } else {
            out_ += "null";
        }
    }
    void number_or_null(std::optional<double> value) {
        if (value) {
            number(*value);
        } else {
            out_ += "null";
        }
    }

    template <typename Element, typename Each>
    void array(const std::vector<Element>& elements, Each each) {
        out_ += '[';
        for (size_t i = 0; i < elements.size(); ++i) {
            if (i > 0) out_ += ",\r\n";
            each(elements[i]);
        }
        out_ += ']';
    }

    void search(const SavedFoodSearch& search) {
        out_ += '{';
        name("words", true);
        text(search.words);
        name("saved", false);
        text(timeutil::stamp_text(search.saved));
        name("matches", false);
        array(search.matches, [&](const FoodMatch& match) { this->match(match); });
        out_ += '}';
    }

    void match(const FoodMatch& match) {
        out_ += '{';
        name("code", true);
        text(match.code);
        name("name", false);
        text(match.name);
        name("brands", false);
        text(match.brands);
        amounts(match.carbs, match.sugars, match.fiber, match.calories);
        if (match.source == FoodSource::Usda) {
            name("source", false);
            out_ += "\"usda\"";
        }
        if (match.details) {
            name("more", false);
            out_ += '{';
            details_members(*match.details, true);
            out_ += '}';
        }
        out_ += '}';
    }

    void amounts(std::optional<double> carbs, std::optional<double> sugars,
                 std::optional<double> fiber, std::optional<double> calories) {
        name("carbs", false);
        number_or_null(carbs);
        name("sugars", false);
        number_or_null(sugars);
        name("fiber", false);
        number_or_null(fiber);
        name("calories", false);
        number_or_null(calories);
    }

    // The seven members of a details object, also the tail of a saved product.
    void details_members(const FoodDetails& details, bool first) {
        name("serving", first);
        text_or_null(details.serving);
        amounts(details.carbs, details.sugars, details.fiber, details.calories);
        name("ingredients", false);
        text_or_null(details.ingredients);
        name("portions", false);
        array(details.portions, [&](const FoodPortion& portion) {
            out_ += '{';
            name("name", true);
            text(portion.name);
            name("grams", false);
            number(portion.grams);
            name("carbs", false);
            number_or_null(portion.carbs);
            out_ += '}';
        });
    }

    void saved_details(const SavedFoodDetails& saved) {
        out_ += '{';
        name("code", true);
        text(saved.code);
        name("saved", false);
        text(timeutil::stamp_text(saved.saved));
        details_members(saved.details, false);
        out_ += '}';
    }

    std::string& out_;
};

// ---- Reading ----------------------------------------------------------------

std::optional<MinuteStamp> saved_minute(const JsonValue& entry) {
    auto text = key_text(entry.get("saved"));
    if (!text) return std::nullopt;
    return timeutil::parse_stamp(*text);
}

std::optional<FoodPortion> portion_from_json(const JsonValue& value) {
    auto name = usable_text(value.get("name"));
    auto grams = usable_number(value.get("grams"));
    if (!name || !grams) return std::nullopt;
    return FoodPortion{std::move(*name), *grams, usable_number(value.get("carbs"))};
}

// A value of another kind reads as details with nothing in them.
FoodDetails details_from_json(const JsonValue& value) {
    FoodDetails details;
    details.serving = usable_text(value.get("serving"));
    details.carbs = usable_number(value.get("carbs"));
    details.sugars = usable_number(value.get("sugars"));
    details.fiber = usable_number(value.get("fiber"));
    details.calories = usable_number(value.get("calories"));
    details.ingredients = usable_text(value.get("ingredients"));
    if (const JsonValue* portions = value.get("portions")) {
        if (const auto* list = portions->as_array()) {
            for (const JsonValue& element : *list) {
                if (auto portion = portion_from_json(element)) {
                    details.portions.push_back(std::move(*portion));
                }
            }
        }
    }
    return details;
}

std::optional<FoodMatch> match_from_json(const JsonValue& value) {
    auto name = usable_text(value.get("name"));
    if (!name) return std::nullopt;
    FoodMatch match;
    match.code = key_text(value.get("code")).value_or("");
    match.name = std::move(*name);
    match.brands = usable_text(value.get("brands")).value_or("");
    match.carbs = usable_number(value.get("carbs"));
    match.sugars = usable_number(value.get("sugars"));
    match.fiber = usable_number(value.get("fiber"));
    match.calories = usable_number(value.get("calories"));
    // Only the exact word: the file is ours, and anything else was never written.
    match.source =
        key_text(value.get("source")) == "usda" ? FoodSource::Usda : FoodSource::OpenFoodFacts;
    if (const JsonValue* more = value.get("more")) match.details = details_from_json(*more);
    return match;
}

std::vector<FoodMatch> matches_from_json(const JsonValue& search) {
    std::vector<FoodMatch> matches;
    if (const JsonValue* list_value = search.get("matches")) {
        if (const auto* list = list_value->as_array()) {
            matches.reserve(list->size());
            for (const JsonValue& element : *list) {
                if (auto match = match_from_json(element)) matches.push_back(std::move(*match));
            }
        }
    }
    return matches;
}

const std::vector<JsonValue>* array_member(const JsonValue& value, std::string_view name) {
    const JsonValue* member = value.get(name);
    return member ? member->as_array() : nullptr;
}

std::optional<SavedFoodSearch> search_from_json(const JsonValue& element) {
    auto words = key_text(element.get("words"));
    auto saved = saved_minute(element);
    if (!words || !saved) return std::nullopt;
    return SavedFoodSearch{std::string(*words), *saved, matches_from_json(element)};
}

std::optional<SavedFoodDetails> saved_details_from_json(const JsonValue& element) {
    auto code = key_text(element.get("code"));
    auto saved = saved_minute(element);
    if (!code || !saved) return std::nullopt;
    return SavedFoodDetails{std::string(*code), *saved, details_from_json(element)};
}

FoodLookups lookups_from_json(const JsonValue& value) {
    FoodLookups lookups;
    if (const auto* searches = array_member(value, "searches")) {
        lookups.searches.reserve(searches->size());
        for (const JsonValue& element : *searches) {
            if (auto search = search_from_json(element)) {
                lookups.searches.push_back(std::move(*search));
            }
        }
    }
    if (const auto* details = array_member(value, "details")) {
        lookups.details.reserve(details->size());
        for (const JsonValue& element : *details) {
            if (auto saved = saved_details_from_json(element)) {
                lookups.details.push_back(std::move(*saved));
            }
        }
    }
    return lookups;
}

// The file's JSON; none when it is missing or cannot be read as JSON, and
// then `unreadable` tells whether it is there all the same (it must then not
// be written over).
std::optional<JsonValue> read_json(const std::filesystem::path& path, bool& unreadable,
                                   size_t& size) {
    unreadable = false;
    size = 0;
    std::string bytes;
    if (auto error = files::read_whole(path, bytes)) {
        unreadable = !error->not_found();
        return std::nullopt;
    }
    size = bytes.size();
    json::Parsed parsed;
    if (utf8::is_valid(bytes)) parsed = json::parse(bytes);
    unreadable = !parsed.value;
    return std::move(parsed.value);
}

struct LoadedFile {
    FoodLookups lookups;
    bool unreadable = false;
    size_t bytes = 0;
};

LoadedFile load_file(const std::filesystem::path& path) {
    LoadedFile loaded;
    if (auto value = read_json(path, loaded.unreadable, loaded.bytes)) {
        loaded.lookups = lookups_from_json(*value);
    }
    return loaded;
}

// Only the entries that may be the one wanted are read whole: finding runs
// on the user-interface thread over a file of megabytes.
template <typename Entry, typename Read, typename Fits>
std::optional<Entry> find_saved(std::string_view list, std::string_view key_name,
                                std::string_view key, Read read, Fits fits) {
    bool unreadable = false;
    size_t size = 0;
    auto value = read_json(lookups_path(), unreadable, size);
    if (!value) return std::nullopt;
    if (const auto* entries = array_member(*value, list)) {
        for (const JsonValue& element : *entries) {
            if (key_text(element.get(key_name)) != key) continue;
            std::optional<Entry> entry = read(element);
            if (entry && fits(*entry)) return entry;
        }
    }
    return std::nullopt;
}

constexpr std::string_view not_saved =
    "This lookup could not be saved for use without internet ({}).";

std::string save_failure(const platform::OsError& error) {
    return text::format(not_saved, error.text);
}

// Renames the unreadable cache within the data folder to the first free name
// of ours and notes it in the problem log.
std::optional<platform::OsError> move_aside(const std::filesystem::path& path) {
    std::optional<platform::OsError> error;
    for (int number = 1; number <= aside_names; ++number) {
        std::string name = number == 1 ? std::string("food lookups (unreadable).json")
                                       : text::format("food lookups (unreadable {}).json", number);
        std::filesystem::path target = path.parent_path() / platform::path_from_utf8(name);
        error = platform::rename_path(path, target);
        if (!error) {
            problem_log::error(text::format(
                "The saved food lookups (data\\{}) could not be read, so the file was renamed to "
                "data\\{} and a new one was started.",
                file_name, name));
            return std::nullopt;
        }
        // A name already taken: try the next one; any other failure ends the move.
        if (platform::entry_kind(target) == platform::EntryKind::missing) return error;
    }
    return error;
}

// `size_hint`: about how long the text will be (the old file's size), so that
// a cache of megabytes is not copied over and over while it grows.
std::optional<std::string> write_file(const files::RewriteHold& hold, const FoodLookups& lookups,
                                      bool unreadable, size_t size_hint) {
    const std::filesystem::path path = lookups_path();
    if (unreadable) {
        if (auto error = move_aside(path)) return save_failure(*error);
    }
    std::string text;
    text.reserve(size_hint);
    CacheWriter(text).lookups(lookups);
    if (auto error = files::replace_via_new(path, text, files::held_file_leftovers(hold))) {
        return save_failure(*error);
    }
    return std::nullopt;
}

// One save's change made to the file as it stands, held from the read
// through the rename, so that no save of another copy's lands in between and
// is lost. Without a data folder there is nothing to hold, and the write
// says why it failed.
template <typename Change>
std::optional<std::string> change_held(Change change) {
    const std::filesystem::path path = lookups_path();
    files::RewriteHold hold;
    if (auto error = hold.take(path); error && !error->not_found()) {
        return files::sentence_for(*error, path, files::Use::change, not_saved);
    }
    LoadedFile file = load_file(path);
    change(file.lookups);
    return write_file(hold, file.lookups, file.unreadable, file.bytes + 64 * 1024);
}

void remove_saved_search(FoodLookups& lookups, std::string_view key) {
    std::erase_if(lookups.searches, [&](const SavedFoodSearch& s) { return s.words == key; });
}

void remove_saved_details(FoodLookups& lookups, std::string_view code) {
    std::erase_if(lookups.details, [&](const SavedFoodDetails& d) { return d.code == code; });
}

// Appends what ours lacks and replaces, in place, what theirs saved strictly
// later; the count of both.
template <typename Entry, typename KeyOf>
size_t merge_entries(std::vector<Entry>& ours, const std::vector<Entry>& theirs, KeyOf key_of) {
    size_t changed = 0;
    for (const Entry& entry : theirs) {
        Entry* found = nullptr;
        for (Entry& mine : ours) {
            if (key_of(mine) == key_of(entry)) {
                found = &mine;
                break;
            }
        }
        if (!found) {
            ours.push_back(entry);
            ++changed;
        } else if (entry.saved > found->saved) {
            *found = entry;
            ++changed;
        }
    }
    return changed;
}

}  // namespace

std::filesystem::path lookups_path() {
    return folders::data_path(file_name);
}

std::string search_key(std::string_view words) {
    return unicode::to_lower(import::collapse_spaces(words));
}

FoodLookups load_lookups(const std::filesystem::path& path) {
    return load_file(path).lookups;
}

std::optional<std::string> save_lookups(const files::RewriteHold& hold,
                                        const FoodLookups& lookups) {
    const std::filesystem::path path = lookups_path();
    // Written only inside this file's hold: without it, a save of another
    // copy's could land between the caller's read and this rename and be
    // lost. A hold that found no data folder holds nothing, and there is
    // nowhere to write either.
    if (hold.held_file() != path) {
        if (auto missing = files::metadata_error(path.parent_path())) {
            return save_failure(*missing);
        }
        const std::string refused =
            files::sentence_for(platform::make_os_error(platform::held_by_another_copy), path,
                                files::Use::change, not_saved);
        problem_log::error(refused);
        return refused;
    }
    // Only whether the file there can be read matters, not what it holds.
    bool unreadable = false;
    size_t size = 0;
    (void)read_json(lookups_path(), unreadable, size);
    return write_file(hold, lookups, unreadable, size);
}

std::optional<std::string> save_search(std::string_view words,
                                       const std::vector<FoodMatch>& matches) {
    std::string key = search_key(words);
    return change_held([&](FoodLookups& lookups) {
        remove_saved_search(lookups, key);
        lookups.searches.push_back(SavedFoodSearch{std::move(key), timeutil::now().stamp, matches});
    });
}

std::optional<std::string> save_details(std::string_view code, const FoodDetails& details) {
    return change_held([&](FoodLookups& lookups) {
        remove_saved_details(lookups, code);
        lookups.details.push_back(
            SavedFoodDetails{std::string(code), timeutil::now().stamp, details});
    });
}

std::optional<SavedFoodSearch> find_saved_search(std::string_view words) {
    // A saved search without matches is never the answer.
    return find_saved<SavedFoodSearch>("searches", "words", search_key(words), search_from_json,
                                       [](const SavedFoodSearch& s) { return !s.matches.empty(); });
}

std::optional<SavedFoodDetails> find_saved_details(std::string_view code) {
    return find_saved<SavedFoodDetails>("details", "code", code, saved_details_from_json,
                                        [](const SavedFoodDetails&) { return true; });
}

MergedLookups merge_lookups(const FoodLookups& ours, const FoodLookups& theirs) {
    MergedLookups merged{ours, 0, 0};
    merged.searches =
        merge_entries(merged.lookups.searches, theirs.searches,
                      [](const SavedFoodSearch& s) -> const std::string& { return s.words; });
    merged.details =
        merge_entries(merged.lookups.details, theirs.details,
                      [](const SavedFoodDetails& d) -> const std::string& { return d.code; });
    return merged;
}

}  // namespace tavelin::food_lookup
