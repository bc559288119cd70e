// Each spoken summary loads the readings file afresh and answers at once, so
// each must stay quick, load included, over five years of readings.
#include <benchmark/benchmark.h>

#include <optional>
#include <string>

#include "data/store.h"
#include "foundation/units.h"
#include "report_data.h"
#include "reports/insights.h"
#include "reports/report.h"

namespace {

using namespace tavelin;

constexpr int years = 5;

// The last sensor change of the data lies on this day after the start; the
// change leaves a gap just after midnight that Today must explain.
constexpr int64_t last_change_day = (years * 365 / bench::sensor_days) * bench::sensor_days;

MinuteStamp newest_time() {
    return bench::data_start() + int64_t{years} * 365 * 1440 - 5;
}

template <class Summary>
void run(benchmark::State& state, MinuteStamp now, Summary summary) {
    bench::DataFolder folder(years);
    size_t length = 0;
    for (auto _ : state) {
        auto loaded = store::load();
        if (!loaded.store) {
            state.SkipWithError("load failed");
            break;
        }
        std::string text = summary(*loaded.store, now);
        length = text.size();
        benchmark::DoNotOptimize(text);
    }
    state.counters["text_bytes"] = static_cast<double>(length);
}

// A report summary as a Libre user asks for it.
template <class Report>
auto for_libre(Report report) {
    return [report](const ReadingsStore& store, MinuteStamp now) {
        return report(store, now, SensorKind::libre15);
    };
}

void BM_LatestReading(benchmark::State& state) {
    run(state, newest_time() + 3, for_libre(report::latest_reading));
}

void BM_TodayWithAGap(benchmark::State& state) {
    const MinuteStamp noon = bench::data_start() + last_change_day * 1440 + 12 * 60;
    run(state, noon, for_libre(report::today));
}

void BM_Week(benchmark::State& state) {
    run(state, newest_time() + 3, for_libre(report::week));
}

void BM_FindNothingInMmol(benchmark::State& state) {
    const bool mmol = units::is_mmol();
    units::set_mmol(true);
    run(state, newest_time() + 3, [](const ReadingsStore& store, MinuteStamp now) {
        return report::find_reading(store, now, 30.0, true, SensorKind::libre15);
    });
    units::set_mmol(mmol);
}

void BM_EstimatedA1c(benchmark::State& state) {
    run(state, newest_time() + 3, for_libre(report::estimated_a1c));
}

// The import hands over the set it added; here that is every reading, the
// set built once as the import would have it.
void BM_SinceLastImportOfTheWholeFile(benchmark::State& state) {
    std::optional<ReadingSet> imported;
    run(state, newest_time() + 3, [&](const ReadingsStore& store, MinuteStamp) {
        if (!imported) imported = store.to_set();
        return insights::since_last_import(store, *imported);
    });
}

void BM_NewestReadingWarning(benchmark::State& state) {
    run(state, newest_time() + 5000, [](const ReadingsStore& store, MinuteStamp now) {
        return insights::newest_reading_warning(store, now, SensorKind::libre15)
            .value_or(std::string());
    });
}

void BM_Compare30Days(benchmark::State& state) {
    run(state, newest_time() + 3, [](const ReadingsStore& store, MinuteStamp now) {
        const insights::Stretches days = insights::stretches(30, now);
        return insights::compare(store, days.current_first, days.current_last, days.earlier_first,
                                 days.earlier_last);
    });
}

void BM_Patterns30Days(benchmark::State& state) {
    run(state, newest_time() + 3, [](const ReadingsStore& store, MinuteStamp now) {
        return insights::patterns_by_time_of_day(store, 30, now);
    });
}

#define SUMMARY_BENCHMARK(name) \
    BENCHMARK(name)->MinWarmUpTime(0.5)->MinTime(2.0)->Unit(benchmark::kMillisecond)

SUMMARY_BENCHMARK(BM_LatestReading);
SUMMARY_BENCHMARK(BM_TodayWithAGap);
SUMMARY_BENCHMARK(BM_Week);
SUMMARY_BENCHMARK(BM_FindNothingInMmol);
SUMMARY_BENCHMARK(BM_EstimatedA1c);
SUMMARY_BENCHMARK(BM_SinceLastImportOfTheWholeFile);
SUMMARY_BENCHMARK(BM_NewestReadingWarning);
SUMMARY_BENCHMARK(BM_Compare30Days);
SUMMARY_BENCHMARK(BM_Patterns30Days);

}  // namespace
