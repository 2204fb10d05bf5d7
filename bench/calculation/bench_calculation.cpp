// Calculations per second of TQ5_CalculateData for each kind, on a smooth patch; the weighting
// factors are built before the timing starts.
#include "TQ5SDK.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

uint32_ov outputCount(uint32_ov kind)
{
    if (kind <= 2)
        return 3;
    if (kind <= 7)
        return 4;
    return kind == 11 ? 36 : TQ5_RAW_VALUE_COUNT;
}

std::vector<float> patch()
{
    std::vector<float> raw(TQ5_RAW_VALUE_COUNT, 0.5f);
    for (int i = 0; i < 144; ++i) {
        const double nm = 380 + 10 * (i % 36);
        raw[i] = static_cast<float>(0.05 + 0.8 / (1 + std::exp(-(nm - 590) / 12)));
    }
    return raw;
}

void setOption(uint32_ov option, uint32_ov value)
{
    TQ5_SetOption(&option, &value);
}

// range(0): kind; range(1): illuminant.
void BM_Calculate(benchmark::State &state)
{
    const uint32_ov kind = static_cast<uint32_ov>(state.range(0));
    setOption(TQ5_OPTION_MEASURE_CONDITION, 2);
    setOption(TQ5_OPTION_ILLUMINANT, static_cast<uint32_ov>(state.range(1)));
    setOption(TQ5_OPTION_OBSERVER, 1);
    setOption(TQ5_OPTION_DATA_KIND, kind);
    const std::vector<float> in = patch();
    std::vector<float> out(TQ5_RAW_VALUE_COUNT);
    const uint32_ov inCount = TQ5_RAW_VALUE_COUNT, outCount = outputCount(kind);
    if (TQ5_CalculateData(out.data(), &outCount, in.data(), &inCount) != TQ5_OK) {
        state.SkipWithError("calculation failed");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(TQ5_CalculateData(out.data(), &outCount, in.data(), &inCount));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

// What one value of a result row costs the caller: its four options, then the calculation.
void BM_OptionsAndCalculate(benchmark::State &state)
{
    const uint32_ov kind = static_cast<uint32_ov>(state.range(0));
    const std::vector<float> in = patch();
    std::vector<float> out(TQ5_RAW_VALUE_COUNT);
    const uint32_ov inCount = TQ5_RAW_VALUE_COUNT, outCount = outputCount(kind);
    setOption(TQ5_OPTION_ILLUMINANT, 3);
    setOption(TQ5_OPTION_OBSERVER, 0);
    setOption(TQ5_OPTION_DATA_KIND, kind);
    TQ5_CalculateData(out.data(), &outCount, in.data(), &inCount);
    for (auto _ : state) {
        setOption(TQ5_OPTION_MEASURE_CONDITION, 3);
        setOption(TQ5_OPTION_ILLUMINANT, 3);
        setOption(TQ5_OPTION_OBSERVER, 0);
        setOption(TQ5_OPTION_DATA_KIND, kind);
        benchmark::DoNotOptimize(TQ5_CalculateData(out.data(), &outCount, in.data(), &inCount));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK(BM_Calculate)
    ->ArgNames({"kind", "illuminant"})
    ->Args({0, 2})  // L*a*b*, D50
    ->Args({1, 2})  // L*C*h
    ->Args({2, 2})  // XYZ
    ->Args({2, 12}) // XYZ, F11
    ->Args({3, 2})  // density T
    ->Args({4, 2})  // E
    ->Args({5, 2})  // A
    ->Args({6, 2})  // I
    ->Args({7, 2})  // DIN
    ->Args({11, 2}) // spectrum
    ->Args({12, 2}); // raw
BENCHMARK(BM_OptionsAndCalculate)->ArgName("kind")->Arg(0)->Arg(3)->Arg(11);

BENCHMARK_MAIN();
