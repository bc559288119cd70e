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

JsonValue text_or_null(const std::optional<std::string>& text) {
    return text ? JsonValue::of_string(*text) : JsonValue();
}

JsonValue number_or_null(std::optional<double> number) {
    return number ? JsonValue::of_number(*number) : JsonValue();
}

JsonValue portions_to_json(const FoodPortion& portion) {
    return JsonValue::of_object({
        {"name", JsonValue::of_string(portion.name)},
        {"grams", JsonValue::of_number(portion.grams)},
        {"carbs", number_or_null(portion.carbs)},
    });
}

// The seven members of a details object, also the tail of a saved product.
void append_details_members(const FoodDetails& details, std::vector<JsonMember>& members) {
    std::vector<JsonValue> portions;
    portions.reserve(details.portions.size());
    for (const FoodPortion& portion : details.portions) {
        portions.push_back(portions_to_json(portion));
    }
    members.push_back({"serving", text_or_null(details.serving)});
    members.push_back({"carbs", number_or_null(details.carbs)});
    members.push_back({"sugars", number_or_null(details.sugars)});
    members.push_back({"fiber", number_or_null(details.fiber)});
    members.push_back({"calories", number_or_null(details.calories)});
    members.push_back({"ingredients", text_or_null(details.ingredients)});
    members.push_back({"portions", JsonValue::of_array(std::move(portions))});
}

JsonValue details_to_json(const FoodDetails& details) {
    std::vector<JsonMember> members;
    members.reserve(7);
    append_details_members(details, members);
    return JsonValue::of_object(std::move(members));
}

JsonValue match_to_json(const FoodMatch& match) {
    std::vector<JsonMember> members;
    members.reserve(9);
    members.push_back({"code", JsonValue::of_string(match.code)});
    members.push_back({"name", JsonValue::of_string(match.name)});
    members.push_back({"brands", JsonValue::of_string(match.brands)});
    members.push_back({"carbs", number_or_null(match.carbs)});
    members.push_back({"sugars", number_or_null(match.sugars)});
    members.push_back({"fiber", number_or_null(match.fiber)});
    members.push_back({"calories", number_or_null(match.calories)});
    if (match.source == FoodSource::Usda)
        members.push_back({"source", JsonValue::of_string("usda")});
    if (match.details) members.push_back({"more", details_to_json(*match.details)});
    return JsonValue::of_object(std::move(members));
}

JsonValue searches_to_json(const SavedFoodSearch& search) {
    std::vector<JsonValue> matches;
    matches.reserve(search.matches.size());
    for (const FoodMatch& match : search.matches) matches.push_back(match_to_json(match));
    return JsonValue::of_object({
        {"words", JsonValue::of_string(search.words)},
        {"saved", JsonValue::of_string(timeutil::stamp_text(search.saved))},
        {"matches", JsonValue::of_array(std::move(matches))},
    });
}

JsonValue saved_details_to_json(const SavedFoodDetails& saved) {
    std::vector<JsonMember> members;
    members.reserve(9);
    members.push_back({"code", JsonValue::of_string(saved.code)});
    members.push_back({"saved", JsonValue::of_string(timeutil::stamp_text(saved.saved))});
    append_details_members(saved.details, members);
    return JsonValue::of_object(std::move(members));
}

JsonValue lookups_to_json(const FoodLookups& lookups) {
    std::vector<JsonValue> searches;
    searches.reserve(lookups.searches.size());
    for (const SavedFoodSearch& search : lookups.searches) {
        searches.push_back(searches_to_json(search));
    }
    std::vector<JsonValue> details;
    details.reserve(lookups.details.size());
    for (const SavedFoodDetails& saved : lookups.details) {
        details.push_back(saved_details_to_json(saved));
    }
    return JsonValue::of_object({
        {"searches", JsonValue::of_array(std::move(searches))},
        {"details", JsonValue::of_array(std::move(details))},
    });
}

// ---- Reading ----------------------------------------------------------------

std::optional<std::string> owned_text(const JsonValue* value) {
    if (auto text = usable_text(value)) return std::string(*text);
    return std::nullopt;
}

std::optional<MinuteStamp> saved_minute(const JsonValue& entry) {
    auto text = usable_text(entry.get("saved"));
    if (!text) return std::nullopt;
    return timeutil::parse_stamp(*text);
}

std::optional<FoodPortion> portion_from_json(const JsonValue& value) {
    auto name = usable_text(value.get("name"));
    auto grams = usable_number(value.get("grams"));
    if (!name || !grams) return std::nullopt;
    return FoodPortion{std::string(*name), *grams, usable_number(value.get("carbs"))};
}

// A value of another kind reads as details with nothing in them.
FoodDetails details_from_json(const JsonValue& value) {
    FoodDetails details;
    details.serving = owned_text(value.get("serving"));
    details.carbs = usable_number(value.get("carbs"));
    details.sugars = usable_number(value.get("sugars"));
    details.fiber = usable_number(value.get("fiber"));
    details.calories = usable_number(value.get("calories"));
    details.ingredients = owned_text(value.get("ingredients"));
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
    match.code = usable_text(value.get("code")).value_or("");
    match.name = *name;
    match.brands = usable_text(value.get("brands")).value_or("");
    match.carbs = usable_number(value.get("carbs"));
    match.sugars = usable_number(value.get("sugars"));
    match.fiber = usable_number(value.get("fiber"));
    match.calories = usable_number(value.get("calories"));
    // Only the exact word: the file is ours, and anything else was never written.
    match.source =
        usable_text(value.get("source")) == "usda" ? FoodSource::Usda : FoodSource::OpenFoodFacts;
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

FoodLookups lookups_from_json(const JsonValue& value) {
    FoodLookups lookups;
    if (const auto* searches = array_member(value, "searches")) {
        lookups.searches.reserve(searches->size());
        for (const JsonValue& element : *searches) {
            auto words = usable_text(element.get("words"));
            auto saved = saved_minute(element);
            if (!words || !saved) continue;
            lookups.searches.push_back(
                SavedFoodSearch{std::string(*words), *saved, matches_from_json(element)});
        }
    }
    if (const auto* details = array_member(value, "details")) {
        lookups.details.reserve(details->size());
        for (const JsonValue& element : *details) {
            auto code = usable_text(element.get("code"));
            auto saved = saved_minute(element);
            if (!code || !saved) continue;
            lookups.details.push_back(
                SavedFoodDetails{std::string(*code), *saved, details_from_json(element)});
        }
    }
    return lookups;
}

// The cache as read, and whether the file is there but could not be read as
// JSON at all (then it must not be written over).
struct LoadedFile {
    FoodLookups lookups;
    bool unreadable = false;
};

LoadedFile load_file(const std::filesystem::path& path) {
    LoadedFile loaded;
    std::string bytes;
    if (auto error = files::read_whole(path, bytes)) {
        loaded.unreadable = !error->not_found();
        return loaded;
    }
    if (!utf8::is_valid(bytes)) {
        loaded.unreadable = true;
        return loaded;
    }
    json::Parsed parsed = json::parse(bytes);
    if (!parsed.value) {
        loaded.unreadable = true;
        return loaded;
    }
    loaded.lookups = lookups_from_json(*parsed.value);
    return loaded;
}

std::string save_failure(const platform::OsError& error) {
    return text::format("This lookup could not be saved for use without internet ({}).",
                        error.text);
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

std::optional<std::string> write_file(const FoodLookups& lookups, bool unreadable) {
    const std::filesystem::path path = lookups_path();
    if (unreadable) {
        if (auto error = move_aside(path)) return save_failure(*error);
    }
    std::string text;
    json::write(lookups_to_json(lookups), text);
    if (auto error = files::replace_via_new(path, text)) return save_failure(*error);
    return std::nullopt;
}

SavedFoodSearch* first_saved_search(FoodLookups& lookups, std::string_view key) {
    for (SavedFoodSearch& search : lookups.searches) {
        if (search.words == key && !search.matches.empty()) return &search;
    }
    return nullptr;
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

std::optional<std::string> save_lookups(const FoodLookups& lookups) {
    return write_file(lookups, load_file(lookups_path()).unreadable);
}

std::optional<std::string> save_search(std::string_view words,
                                       const std::vector<FoodMatch>& matches) {
    std::string key = search_key(words);
    LoadedFile file = load_file(lookups_path());
    remove_saved_search(file.lookups, key);
    file.lookups.searches.push_back(
        SavedFoodSearch{std::move(key), timeutil::now().stamp, matches});
    return write_file(file.lookups, file.unreadable);
}

std::optional<std::string> save_details(std::string_view code, const FoodDetails& details) {
    LoadedFile file = load_file(lookups_path());
    remove_saved_details(file.lookups, code);
    file.lookups.details.push_back(
        SavedFoodDetails{std::string(code), timeutil::now().stamp, details});
    return write_file(file.lookups, file.unreadable);
}

std::optional<SavedFoodSearch> find_saved_search(std::string_view words) {
    FoodLookups lookups = load_lookups(lookups_path());
    if (SavedFoodSearch* found = first_saved_search(lookups, search_key(words))) {
        return std::move(*found);
    }
    return std::nullopt;
}

std::optional<SavedFoodDetails> find_saved_details(std::string_view code) {
    FoodLookups lookups = load_lookups(lookups_path());
    for (SavedFoodDetails& saved : lookups.details) {
        if (saved.code == code) return std::move(saved);
    }
    return std::nullopt;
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
