// The digest of a whole update archive may run on the user-interface thread:
// 100,000,000 bytes should take well under a second.
#include <benchmark/benchmark.h>

#include <string>

#include "online/sha256.h"

namespace {

void BM_Sha256LargestArchive(benchmark::State& state) {
    std::string archive(100'000'000, '\0');
    for (size_t i = 0; i < archive.size(); ++i) archive[i] = static_cast<char>(i * 131 + (i >> 9));
    for (auto _ : state) benchmark::DoNotOptimize(tavelin::sha256::digest(archive));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * archive.size()));
}
BENCHMARK(BM_Sha256LargestArchive)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
