// Food-database answers are parsed on the user-interface thread: a 1 MB
// answer must read in well under 10 ms.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "online/json.h"

namespace {

using namespace tavelin;

// A search answer shaped like the food services' own: foods with names,
// brands, ingredients and nutrient lists, numbers as numbers and as texts,
// some escapes and non-ASCII letters, written compactly.
std::string make_answer(size_t at_least) {
    std::mt19937 random(7);
    const char* nutrients[] = {"Carbohydrate, by difference",
                               "Sugars, total including NLEA",
                               "Fiber, total dietary",
                               "Energy",
                               "Protein",
                               "Total lipid (fat)"};
    std::string text = "{\"totalHits\":48213,\"currentPage\":1,\"foods\":[";
    for (int food = 0; text.size() < at_least; ++food) {
        if (food > 0) text += ',';
        text += "{\"fdcId\":" + std::to_string(2000000 + food);
        text +=
            ",\"description\":\"Cr\xC3\xA8me br\xC3\xBBl\xC3\xA9"
            "e, \\\"classic\\\" No. " +
            std::to_string(food) + "\"";
        text +=
            ",\"brandOwner\":\"Caf\\u00e9 Foods\\/Fa\xC3\xA7"
            "ade Ltd.\"";
        text +=
            ",\"ingredients\":\"MILK, SUGAR, EGG YOLKS, CREAM (MILK), VANILLA EXTRACT, "
            "CORN STARCH, SALT\\n\\tMAY CONTAIN TRACES OF NUTS.\"";
        text += ",\"servingSize\":\"" + std::to_string(random() % 200) + ".5\"";
        text += ",\"foodNutrients\":[";
        for (int n = 0; n < 6; ++n) {
            if (n > 0) text += ',';
            text += "{\"nutrientId\":" + std::to_string(1003 + n) + ",\"nutrientName\":\"" +
                    nutrients[n] +
                    "\",\"unitName\":\"G\",\"value\":" + std::to_string(random() % 1000) + "." +
                    std::to_string(random() % 100) +
                    ",\"derivationCode\":null,\"isEstimate\":false}";
        }
        text += "]}";
    }
    text += "]}";
    return text;
}

void BM_ParseFoodAnswer(benchmark::State& state) {
    const std::string text = make_answer(1'000'000);
    for (auto _ : state) {
        json::Parsed parsed = json::parse(text);
        if (!parsed.value) state.SkipWithError(parsed.failure.c_str());
        benchmark::DoNotOptimize(parsed);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseFoodAnswer)->Unit(benchmark::kMillisecond);

}  // namespace
