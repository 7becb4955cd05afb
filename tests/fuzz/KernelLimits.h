#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <string_view>

// Time limits of the text kernels, in processor time of the calling thread (unlike the wall
// clock, it does not count what other processes of a busy machine take).
//
// A kernel may take 100 times its benchmark time for a 1 Mi-character input, scaled linearly by
// the input's size: the benchmark time is measured once, when the target starts, by running the
// kernel in this very build on the benchmarks' ordinary 1 Mi-character page (bench/), so the
// limit follows the fuzz build's instrumentation and the machine's speed. A linear kernel keeps
// such a limit with room to spare; a quadratic path misses it by far on large inputs.
namespace spindrel::fuzz {

inline constexpr qsizetype Mi = qsizetype(1) << 20;
// Below a few milliseconds the clock says little, so no input gets less.
inline constexpr double FloorMs = 20;
inline constexpr double LimitFactor = 100;

double ThreadCpuMs();

class KernelLimit {
public:
    // Measures kernel (best of a few runs) on the benchmarks' ordinary 1 Mi-character page, and
    // prints the limit this gives.
    KernelLimit(const char* name, const std::function<void(const QString& page)>& kernel);

    double limitMs(qsizetype units) const;

    // Runs kernel() and reports a finding when it takes longer than the limit for `units`
    // characters (or bytes).
    template <typename Kernel> auto timed(qsizetype units, Kernel&& kernel) const {
        return timedByResult(kernel, [units](const auto&) { return units; });
    }

    // The same for a kernel whose work grows with its result as well as with its input:
    // unitsOf(result) gives the units the limit is taken for.
    template <typename Kernel, typename Units>
    auto timedByResult(Kernel&& kernel, Units&& unitsOf) const {
        const double start = ThreadCpuMs();
        auto result = kernel();
        const double spent = ThreadCpuMs() - start;
        check(unitsOf(result), spent);
        return result;
    }

private:
    void check(qsizetype units, double spentMs) const;

    const char* name_;
    double benchMsPerMi_ = 0;
};

// A linear kernel shows a quadratic path only on a large input: one input in SampleEvery is
// also run as itself repeated to at least SampledUnits units (where a quadratic path takes
// thousands of times its limit). Which inputs is fixed by their bytes, so a finding reproduces.
inline constexpr std::uint32_t SampleEvery = 32;
inline constexpr qsizetype SampledUnits = qsizetype(1) << 18;
bool IsSampled(std::string_view bytes);

// text repeated to at least `units` units (the empty text stays empty).
QString Repeated(const QString& text, qsizetype units);

} // namespace spindrel::fuzz
