// The requests to both food databases and the reading of their answers.
#include "online/food_lookup.h"

#include <cmath>
#include <deque>
#include <initializer_list>
#include <mutex>
#include <utility>

#include "foundation/text_format.h"
#include "foundation/unicode.h"
#include "online/web.h"

namespace tavelin::food_lookup {

namespace {

constexpr std::string_view usda_service = "the USDA's FoodData Central";
constexpr std::string_view off_service = "Open Food Facts";
constexpr int page_size = 10;
constexpr std::string_view off_busy = "Open Food Facts is busy right now";
constexpr std::string_view off_no_details = "Open Food Facts has no more details for this product.";

constexpr size_t off_searches_a_minute = 10;
constexpr int64_t off_window_seconds = 60;

FoundMatches failed(std::string sentence) {
    return FoundMatches{{}, std::move(sentence)};
}

// A computed amount that overflowed is as good as unknown.
std::optional<double> finite(double value) {
    if (std::isfinite(value)) return value;
    return std::nullopt;
}

// ---- USDA ------------------------------------------------------------------

// The amount of the first id that yields one; for each id only the first
// element carrying it is looked at.
std::optional<double> nutrient_amount(const std::vector<JsonValue>& nutrients,
                                      std::initializer_list<double> ids) {
    for (double id : ids) {
        for (const JsonValue& nutrient : nutrients) {
            if (usable_number(nutrient.get("nutrientId")) != id) continue;
            if (auto amount = usable_number(nutrient.get("value"))) return amount;
            break;
        }
    }
    return std::nullopt;
}

std::optional<FoodPortion> portion_from_usda_measure(const JsonValue& measure,
                                                     std::optional<double> carbs_per_100) {
    auto name = usable_text(measure.get("disseminationText"));
    if (!name || unicode::equals_ascii_ignoring_case(*name, "quantity not specified")) {
        return std::nullopt;
    }
    auto grams = usable_number(measure.get("gramWeight"));
    if (!grams || !(*grams > 0)) return std::nullopt;
    FoodPortion portion{std::move(*name), *grams, std::nullopt};
    if (carbs_per_100) portion.carbs = finite(*carbs_per_100 * *grams / 100);
    return portion;
}

std::optional<FoodMatch> match_from_usda_food(const JsonValue& food) {
    auto name = usable_text(food.get("description"));
    if (!name) return std::nullopt;
    FoodMatch match;
    match.name = std::move(*name);
    match.source = FoodSource::Usda;
    if (auto brand = usable_text(food.get("brandName"))) {
        match.brands = std::move(*brand);
    } else if (auto owner = usable_text(food.get("brandOwner"))) {
        match.brands = std::move(*owner);
    }

    const JsonValue* nutrients_value = food.get("foodNutrients");
    const auto* nutrients = nutrients_value ? nutrients_value->as_array() : nullptr;
    if (nutrients && !nutrients->empty()) {
        match.carbs = nutrient_amount(*nutrients, {1005});
        match.fiber = nutrient_amount(*nutrients, {1079});
        match.sugars = nutrient_amount(*nutrients, {2000, 1063});
        match.calories = nutrient_amount(*nutrients, {1008, 2047, 2048});
    }

    FoodDetails details;
    auto size = usable_number(food.get("servingSize"));
    if (size && !(*size > 0)) size.reset();
    std::string unit = unicode::to_lower(usable_text(food.get("servingSizeUnit")).value_or(""));
    bool weight_or_volume = false;
    if (unit == "g" || unit == "grm") {
        unit = "grams";
        weight_or_volume = true;
    } else if (unit == "ml" || unit == "mlt") {
        unit = "milliliters";
        weight_or_volume = true;
    }
    auto household = usable_text(food.get("householdServingFullText"));
    if (household && size) {
        details.serving = text::format("{}, {} {}", *household, tenths_text(*size), unit);
    } else if (household) {
        details.serving = std::move(*household);
    } else if (size) {
        details.serving = text::format("{} {}", tenths_text(*size), unit);
    }
    if (size && weight_or_volume) {
        auto per_serving = [&](std::optional<double> per_100) -> std::optional<double> {
            if (!per_100) return std::nullopt;
            return finite(*per_100 * *size / 100);
        };
        details.carbs = per_serving(match.carbs);
        details.sugars = per_serving(match.sugars);
        details.fiber = per_serving(match.fiber);
        details.calories = per_serving(match.calories);
    }
    if (const JsonValue* measures = food.get("foodMeasures")) {
        if (const auto* list = measures->as_array()) {
            for (const JsonValue& measure : *list) {
                if (auto portion = portion_from_usda_measure(measure, match.carbs)) {
                    details.portions.push_back(std::move(*portion));
                }
            }
        }
    }
    details.ingredients = usable_text(food.get("ingredients"));
    if (auto id = usable_number(food.get("fdcId"))) {
        match.code = text::format("{:.0}", *id == 0 ? 0.0 : *id);
    }
    match.details = std::move(details);
    return match;
}

std::string usda_busy(uint32_t status) {
    return text::format(
        "The USDA's FoodData Central is busy right now, so its matches couldn't be fetched (it "
        "answered with code {}). Try again later.",
        status);
}

// ---- Open Food Facts -------------------------------------------------------

std::string off_user_agent(std::string_view email) {
    return text::format("Tavelin/1.0 ({})", unicode::trim(email));
}

struct CheckedAnswer {
    std::optional<JsonValue> value;
    std::string failure;  // set when value is none
};

CheckedAnswer check_off_answer(const HttpResponse& response, std::string_view phrase) {
    if (!response.ok()) {
        return {std::nullopt, text::format("{}. Food lookup could not get {}. Try again later.",
                                           *response.failure, phrase)};
    }
    if (response.status != 200) {
        return {std::nullopt,
                text::format("{}, so {} couldn't be fetched (it answered with code {}). Try "
                             "again later.",
                             off_busy, phrase, response.status)};
    }
    json::Parsed parsed = json::parse(response.body);
    if (!parsed.value) {
        return {std::nullopt,
                text::format("{}, so {} couldn't be fetched. Try again later.", off_busy, phrase)};
    }
    return {std::move(parsed.value), {}};
}

// The usable texts of an array, trimmed, in order.
std::vector<std::string> json_strings(const std::vector<JsonValue>& elements) {
    std::vector<std::string> texts;
    for (const JsonValue& element : elements) {
        if (auto text = usable_text(&element)) texts.push_back(std::move(*text));
    }
    return texts;
}

std::optional<FoodMatch> match_from_off_hit(const JsonValue& hit) {
    auto name = usable_text(hit.get("product_name_en"));
    if (!name) name = usable_text(hit.get("product_name"));
    if (!name) return std::nullopt;
    FoodMatch match;
    match.name = std::move(*name);
    match.source = FoodSource::OpenFoodFacts;
    if (const JsonValue* brands = hit.get("brands")) {
        if (const auto* list = brands->as_array()) {
            for (const std::string& brand : json_strings(*list)) {
                if (!match.brands.empty()) match.brands += ", ";
                match.brands += brand;
            }
        } else {
            match.brands = usable_text(brands).value_or("");
        }
    }
    match.code = key_text(hit.get("code")).value_or("");
    if (const JsonValue* nutriments = hit.get("nutriments")) {
        match.carbs = usable_number(nutriments->get("carbohydrates_100g"));
        match.sugars = usable_number(nutriments->get("sugars_100g"));
        match.fiber = usable_number(nutriments->get("fiber_100g"));
        match.calories = usable_number(nutriments->get("energy-kcal_100g"));
    }
    return match;
}

FoundDetails details_from_off_product(const JsonValue& answer) {
    const JsonValue* product = answer.get("product");
    if (!product) return FoundDetails{{}, std::string(off_no_details)};
    // A product of another kind has nothing to read: every lookup below gives none.
    FoodDetails details;
    details.serving = usable_text(product->get("serving_size"));
    if (const JsonValue* nutriments = product->get("nutriments")) {
        details.carbs = usable_number(nutriments->get("carbohydrates_serving"));
        details.sugars = usable_number(nutriments->get("sugars_serving"));
        details.fiber = usable_number(nutriments->get("fiber_serving"));
        details.calories = usable_number(nutriments->get("energy-kcal_serving"));
    }
    auto ingredients = usable_text(product->get("ingredients_text_en"));
    if (!ingredients) ingredients = usable_text(product->get("ingredients_text"));
    details.ingredients = std::move(ingredients);
    return FoundDetails{std::move(details), std::nullopt};
}

// The product service's 404 for a code it does not know: a JSON body with a
// status of 0 or without a product. Asking again would never help.
bool unknown_product(const HttpResponse& response) {
    if (!response.ok() || response.status != 404) return false;
    json::Parsed parsed = json::parse(response.body);
    if (!parsed.value) return false;
    if (usable_number(parsed.value->get("status")) == 0.0) return true;
    const JsonValue* product = parsed.value->get("product");
    return product == nullptr || product->as_object() == nullptr;
}

bool all_ascii_digits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// ---- The search limit ------------------------------------------------------

using Clock = std::chrono::steady_clock;

// When each Open Food Facts search of this run was sent, oldest first.
struct SearchTimes {
    std::mutex lock;
    std::deque<Clock::time_point> times;
    MonotonicClock clock;  // empty: the real one

    Clock::time_point now() const { return clock ? clock() : Clock::now(); }
};

SearchTimes& off_search_times() {
    static SearchTimes state;
    return state;
}

void note_off_search() {
    SearchTimes& state = off_search_times();
    std::lock_guard guard(state.lock);
    state.times.push_back(state.now());
}

}  // namespace

std::optional<std::string_view> key_text(const JsonValue* value) {
    if (value == nullptr) return std::nullopt;
    auto text = value->as_str();
    if (!text) return std::nullopt;
    std::string_view trimmed = unicode::trim(*text);
    if (trimmed.empty()) return std::nullopt;
    return trimmed;
}

std::optional<std::string> usable_text(const JsonValue* value) {
    auto text = key_text(value);
    if (!text) return std::nullopt;
    // A NUL from the answer (raw or \u0000) would end the text in a list row
    // or a box, and a name of only controls would show as nothing.
    std::string line = unicode::shown_line(*text);
    if (line.empty()) return std::nullopt;
    return line;
}

std::optional<double> usable_number(const JsonValue* value) {
    if (value == nullptr) return std::nullopt;
    auto number = json::number_of(*value);
    if (number && std::isfinite(*number)) return number;
    return std::nullopt;
}

FoundMatches search_usda(std::string_view words, std::string_view key) {
    std::string path = text::format("/fdc/v1/foods/search?api_key={}&query={}&pageSize={}",
                                    web::percent_encode(unicode::trim(key)),
                                    web::percent_encode(unicode::trim(words)), page_size);
    HttpResponse response = web::get_text(usda_service, web::endpoints().usda, path, "Tavelin/1.0");
    if (!response.ok()) {
        return failed(text::format("{}. The USDA's matches could not be fetched. Try again later.",
                                   *response.failure));
    }
    if (response.status == 403) {
        return failed(
            "The USDA's FoodData Central didn't accept your USDA key, so its matches couldn't be "
            "fetched. Check the key in Settings: it must be exactly as in the email from the "
            "USDA.");
    }
    if (response.status == 429) {
        return failed(
            "Your USDA key has reached the USDA's limit of 1,000 searches an hour, so its matches "
            "couldn't be fetched. Try again in an hour.");
    }
    if (response.status != 200) return failed(usda_busy(response.status));
    json::Parsed parsed = json::parse(response.body);
    if (!parsed.value) return failed(usda_busy(200));

    FoundMatches found;
    if (const JsonValue* foods = parsed.value->get("foods")) {
        if (const auto* list = foods->as_array()) {
            for (const JsonValue& food : *list) {
                if (auto match = match_from_usda_food(food)) {
                    found.matches.push_back(std::move(*match));
                }
            }
        }
    }
    return found;
}

FoundMatches search_off(std::string_view words, std::string_view email) {
    // Counted before sending: every attempt counts against the limit.
    note_off_search();
    std::string path = text::format(
        "/search?q={}&page_size={}&fields=code,product_name,product_name_en,brands,nutriments",
        web::percent_encode(unicode::trim(words)), page_size);
    HttpResponse response =
        web::get_text(off_service, web::endpoints().off_search, path, off_user_agent(email));
    CheckedAnswer answer = check_off_answer(response, "the matches");
    if (!answer.value) return failed(std::move(answer.failure));

    FoundMatches found;
    if (const JsonValue* hits = answer.value->get("hits")) {
        if (const auto* list = hits->as_array()) {
            for (const JsonValue& hit : *list) {
                if (auto match = match_from_off_hit(hit))
                    found.matches.push_back(std::move(*match));
            }
        }
    }
    return found;
}

FoundDetails fetch_off_details(std::string_view code, std::string_view email) {
    if (!all_ascii_digits(code)) {
        return FoundDetails{{},
                            "Open Food Facts has no product number for this match, so more "
                            "details can't be fetched."};
    }
    std::string path = text::format(
        "/api/v2/product/{}?fields=serving_size,nutriments,ingredients_text,ingredients_text_en",
        code);
    HttpResponse response =
        web::get_text(off_service, web::endpoints().off_product, path, off_user_agent(email));
    if (unknown_product(response)) return FoundDetails{{}, std::string(off_no_details)};
    CheckedAnswer answer = check_off_answer(response, "more details");
    if (!answer.value) return FoundDetails{{}, std::move(answer.failure)};
    return details_from_off_product(*answer.value);
}

std::optional<int64_t> off_wait_seconds() {
    SearchTimes& state = off_search_times();
    std::lock_guard guard(state.lock);
    const Clock::time_point now = state.now();
    auto whole_seconds_since = [&](Clock::time_point then) {
        auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now - then).count();
        return seconds < 0 ? int64_t{0} : static_cast<int64_t>(seconds);
    };
    while (!state.times.empty() && whole_seconds_since(state.times.front()) >= off_window_seconds) {
        state.times.pop_front();
    }
    if (state.times.size() < off_searches_a_minute) return std::nullopt;
    int64_t wait = off_window_seconds - whole_seconds_since(state.times.front());
    return wait < 1 ? 1 : wait;
}

void set_monotonic_clock(MonotonicClock clock) {
    SearchTimes& state = off_search_times();
    std::lock_guard guard(state.lock);
    state.clock = std::move(clock);
}

}  // namespace tavelin::food_lookup
