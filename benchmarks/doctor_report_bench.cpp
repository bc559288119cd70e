// The doctor report and Meals and responses over five years of data: the
// page and its spreadsheet are made on Save report, the preview on Read
// report summary, and Meals and responses on Show, each while the user waits.
#include <benchmark/benchmark.h>

#include <optional>
#include <string>

#include "data/log_file.h"
#include "data/store.h"
#include "foundation/question.h"
#include "report_data.h"
#include "reports/doctor_report.h"
#include "reports/meals_report.h"

namespace {

using namespace tavelin;

constexpr int years = 5;

// The last 90 days of the data with every switch on and the food log's
// dated entries, as the Doctor report window gathers them.
std::optional<doctor::DoctorReportOptions> ninety_days() {
    DeclineAtOnce no_questions;
    auto food_log = report::read_food_log(no_questions);
    if (!food_log.log) return std::nullopt;
    doctor::DoctorReportOptions options;
    options.name = "Ann Smith";
    options.birth_date = "January 2nd, 1970";
    options.note = "Please look at the lows after dinner.\nThank you.";
    options.entries = food_log.log->entries;
    const MinuteStamp newest = bench::data_start() + int64_t{years} * 365 * 1440 - 1;
    const doctor::DayRange days = doctor::days_through(90, newest);
    options.first_day = days.first;
    options.last_day = days.last;
    options.how_taken = true;
    options.meals = true;
    return options;
}

void BM_DoctorReportPageAndSpreadsheet(benchmark::State& state) {
    bench::DataFolder folder(years);
    auto loaded = store::load();
    auto options = ninety_days();
    if (!loaded.store || !options) {
        state.SkipWithError("load failed");
        return;
    }
    const ReadingsStore& store = *loaded.store;
    size_t bytes = 0;
    size_t readings = 0;
    for (auto _ : state) {
        const std::string page =
            doctor::report_html(store, *options, options->last_day * 1440, "Doctor report.csv");
        const auto with_kinds = doctor::readings_with_kind_in_dates(store, *options);
        const std::string sheet = doctor::spreadsheet_text(with_kinds, options->how_taken);
        bytes = page.size() + sheet.size();
        readings = with_kinds.size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["readings"] = static_cast<double>(readings);
    state.counters["entries"] = static_cast<double>(options->entries.size());
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_DoctorReportPageAndSpreadsheet)->MinTime(3.0)->Unit(benchmark::kMillisecond);

void BM_DoctorReportPreview(benchmark::State& state) {
    bench::DataFolder folder(years);
    size_t bytes = 0;
    for (auto _ : state) {
        // Read report summary loads both files afresh.
        auto loaded = store::load();
        auto options = ninety_days();
        if (!loaded.store || !options) {
            state.SkipWithError("load failed");
            break;
        }
        const std::string text = doctor::preview_text(*loaded.store, *options, SensorKind::libre15);
        bytes = text.size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_DoctorReportPreview)->MinTime(3.0)->Unit(benchmark::kMillisecond);

void BM_MealsAndResponses(benchmark::State& state) {
    bench::DataFolder folder(years);
    DeclineAtOnce no_questions;
    size_t bytes = 0;
    for (auto _ : state) {
        const std::string text = report::meals_and_responses(
            no_questions, report::MealFilter::all_entries(), "", SensorKind::libre15);
        bytes = text.size();
        benchmark::DoNotOptimize(bytes);
    }
    auto food_log = report::read_food_log(no_questions);
    state.counters["entries"] =
        food_log.log ? static_cast<double>(food_log.log->entries.size()) : 0;
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_MealsAndResponses)->MinTime(3.0)->Unit(benchmark::kMillisecond);

}  // namespace
