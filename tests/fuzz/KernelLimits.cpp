/*
 * Measures each kernel once at construction and holds its later runs to a limit scaled from that.
 * The timed templates pass the time spent to check, which ends the run through Fail when it
 * exceeds limitMs. IsSampled and Repeated pick and build the large inputs.
 */
#include "tests/fuzz/KernelLimits.h"

#include "bench/KernelPages.h"
#include "tests/fuzz/FuzzSupport.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace spindrel::fuzz {

namespace {

constexpr int CalibrationRuns = 5;

const QString& BenchPage() {
    static const QString page = bench::RealisticPage(Mi);
    return page;
}

} // namespace

double ThreadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

KernelLimit::KernelLimit(const char* name, const std::function<void(const QString&)>& kernel)
    : name_(name) {
    double best = 1e30;
    for (int run = 0; run < CalibrationRuns; ++run) {
        const double start = ThreadCpuMs();
        kernel(BenchPage());
        // The first call of BenchPage builds the page inside the timed span; taking the minimum
        // drops that cost.
        best = std::min(best, ThreadCpuMs() - start);
    }
    benchMsPerMi_ = best;
    std::fprintf(stderr, "kernel %s: %.2f ms for 1 Mi characters in this build; limit %.0f ms\n",
                 name_, benchMsPerMi_, limitMs(Mi));
}

double KernelLimit::limitMs(qsizetype units) const {
    // At 2 ms per Mi, 262144 units get 100 * 2 / 4 = 50 ms, while 1000 units would get 0.2 ms and
    // are raised to 20.
    return std::max(FloorMs, LimitFactor * benchMsPerMi_ * double(units) / double(Mi));
}

void KernelLimit::check(qsizetype units, double spentMs) const {
    const double limit = limitMs(units);
    if (spentMs > limit)
        Fail(QStringLiteral("%1 took %2 ms of processor time for %3 units; the limit is %4 ms")
                 .arg(QLatin1StringView(name_))
                 .arg(spentMs, 0, 'f', 1)
                 .arg(units)
                 .arg(limit, 0, 'f', 1));
}

bool IsSampled(std::string_view bytes) {
    std::uint32_t hash = 2166136261u; // FNV-1a
    // Without the cast, bytes from 0x80 up would sign-extend where char is signed and change the
    // hash.
    for (const char c : bytes)
        hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    return hash % SampleEvery == 0;
}

QString Repeated(const QString& text, qsizetype units) {
    if (text.isEmpty())
        return text;
    // Rounds up: 3 characters for 10 units give 4 copies, 12 characters. The early return keeps
    // the divisor above zero.
    return text.repeated((units + text.size() - 1) / text.size());
}

} // namespace spindrel::fuzz
