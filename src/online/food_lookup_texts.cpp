// Every sentence the Food lookup window speaks about a food. Lines end in a
// line feed; the window turns them into CR LF.
#include <cmath>

#include "foundation/text_format.h"
#include "online/food_lookup.h"

namespace tavelin::food_lookup {

namespace {

// Amounts that are not finite are never spoken as numbers.
std::optional<double> known(std::optional<double> amount) {
    // Both a missing amount and one that is NaN or infinite come out as none, so callers test only
    // whether a value is there.
    if (amount && std::isfinite(*amount)) return amount;
    return std::nullopt;
}

// The heading of a match is the name alone when no brands are known; otherwise the brands follow
// after ", by".
std::string title(const FoodMatch& match) {
    if (match.brands.empty()) return match.name;
    return text::format("{}, by {}", match.name, match.brands);
}

// The singular is chosen only when the rounded text is exactly "1". For example, 0.96 scales to
// 9.6, rounds to 10 and reads "1 gram", while 0 and 1.5 both take "grams".
std::string weight_text(double grams) {
    std::string tenths = tenths_text(grams);
    if (tenths == "1") return "1 gram";
    return text::format("{} grams", tenths);
}

// "Serving size: ...\nPer serving: ...\n", the same for both databases.
std::string serving_lines(const std::string& serving, const FoodDetails& details) {
    // The per-serving amounts keep the order of match_description's per-100-gram line:
    // carbohydrate, sugars, fiber, then calories.
    return text::format("Serving size: {}.\nPer serving: {}, {}, {}, {}.\n", serving,
                        amount_text(details.carbs, "carbohydrate"),
                        amount_text(details.sugars, "sugars"), amount_text(details.fiber, "fiber"),
                        calories_text(details.calories));
}

}  // namespace

std::string tenths_text(double amount) {
    // A value too large to scale by 10 has no fraction left to round.
    double scaled = amount * 10;
    // For example, 12.46 scales to 124.6, rounds to 125 and divides back to 12.5. A value near
    // 1e308 overflows to infinity when scaled, so it is kept as given.
    double rounded = std::isfinite(scaled) ? std::round(scaled) / 10 : amount;
    // A value such as -0.04 rounds to -0.0, which compares equal to 0; it is replaced by plain
    // zero so that no sign is printed.
    if (rounded == 0) rounded = 0;  // no "-0"
    // A whole result takes no decimal place, so 12.0 reads "12", while 12.5 keeps its tenth.
    return text::format(rounded == std::trunc(rounded) ? "{:.0}" : "{:.1}", rounded);
}

std::string amount_text(std::optional<double> grams, std::string_view name) {
    grams = known(grams);
    // The name comes first whether or not the amount is given, so a row of amounts reads alike
    // either way.
    if (!grams) return text::format("{} not given", name);
    return text::format("{} {}", name, weight_text(*grams));
}

std::string calories_text(std::optional<double> kilocalories) {
    kilocalories = known(kilocalories);
    if (!kilocalories) return "calories not given";
    // Calories are rounded to tenths like grams, but they never take a singular form.
    return text::format("{} calories", tenths_text(*kilocalories));
}

std::string match_row_label(const FoodMatch& match) {
    // The source goes last in the label, after the carbohydrate per 100 grams.
    std::string_view source = match.source == FoodSource::Usda ? "USDA" : "Open Food Facts";
    auto carbs = known(match.carbs);
    if (!carbs) return text::format("{}: carbohydrate not given ({}).", title(match), source);
    return text::format("{}: {} of carbohydrate per 100 grams ({}).", title(match),
                        weight_text(*carbs), source);
}

// `index` counts from 0 and is spoken from 1, so the first of ten matches reads "Match 1 of 10".
std::string match_description(const FoodMatch& match, size_t index, size_t count) {
    const bool usda = match.source == FoodSource::Usda;
    return text::format(
        "{}.\nPer 100 grams: {}, {}, {}, {}.\n{}\nMatch {} of {}.\n{}", title(match),
        amount_text(match.carbs, "carbohydrate"), amount_text(match.sugars, "sugars"),
        amount_text(match.fiber, "fiber"), calories_text(match.calories),
        usda ? "From the USDA's FoodData Central." : "From Open Food Facts.", index + 1, count,
        usda ? "Press Enter on the match, or press More details, for the serving size, "
               "ingredients and other amounts, when the USDA gives them."
             : "Serving size and ingredients aren't part of the search. Press Enter on the "
               "match, or press More details, to try to get them. Sometimes Open Food Facts is "
               "too busy to send them; if so, you will be told.");
}

std::string usda_details_text(const FoodDetails& details) {
    std::string out = "More details from the USDA's FoodData Central:\n";
    // Amounts per serving are spoken only together with a serving size, so details that hold
    // amounts but no serving, portions or ingredients also get this sentence.
    if (!details.serving && details.portions.empty() && !details.ingredients) {
        return out + "The USDA gives no serving size, other amounts or ingredients for this food.";
    }
    if (details.serving) out += serving_lines(*details.serving, details);
    if (!details.portions.empty()) {
        out += "Amounts the USDA lists:\n";
        for (const FoodPortion& portion : details.portions) {
            auto carbs = known(portion.carbs);
            if (carbs) {
                // Each portion's weight is rounded to tenths like every other amount, and its
                // carbohydrate is given for that weight, not per 100 grams.
                out += text::format("{}, {}: {}.\n", portion.name, weight_text(portion.grams),
                                    amount_text(carbs, "carbohydrate"));
            } else {
                out += text::format("{}, {}: carbohydrate not given.\n", portion.name,
                                    weight_text(portion.grams));
            }
        }
    }
    // Ingredients come last and have no line feed after them, so the text ends on them.
    if (details.ingredients) out += text::format("Ingredients: {}", *details.ingredients);
    return out;
}

std::string off_details_text(const FoodDetails& details, std::optional<MinuteStamp> saved) {
    // Details from the cache name the minute they were saved in place of the source.
    std::string out = saved ? text::format("More details saved on {}:\n",
                                           timeutil::format_weekday_date_time(*saved))
                            : std::string("More details from Open Food Facts:\n");
    // Portions are not spoken in this text, even when the details hold some.
    if (details.serving) {
        out += serving_lines(*details.serving, details);
    } else {
        out += "Serving size: not given. Check the package.\n";
    }
    if (details.ingredients) {
        out += text::format("Ingredients: {}", *details.ingredients);
    } else {
        out += "Ingredients: not given. Check the package.";
    }
    return out;
}

}  // namespace tavelin::food_lookup
