// The scope check of one found link, as a visit makes it for every link of its page: the links
// of the kernels' realistic page (resolved as a visit resolves them) through Scope::admits under
// a few policies. per_link is the time of one check; kept, the links it keeps of a page.

#include "bench/KernelPages.h"
#include "crawl/Scope.h"
#include "text/LinkExtraction.h"
#include "toolkit/EventPump.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using namespace spindrel;

class NoPump : public ui::EventPump {
public:
    void pumpEvents() override {}
};

const std::vector<QString>& Links() {
    static const std::vector<QString> links = [] {
        NoPump pump;
        const QString list = text::GetLinks(bench::RealisticPage(qsizetype(1) << 20),
                                            QStringLiteral("http://127.0.0.1:8080/dir/"), pump);
        std::vector<QString> split;
        for (const QString& link : list.split(u'|', Qt::SkipEmptyParts))
            split.push_back(link);
        return split;
    }();
    return links;
}

struct Policy {
    search::ScopeKind scope;
    QStringList include;
    QStringList exclude;
};

void Admits(benchmark::State& state, Policy policy) {
    search::CrawlPolicy crawlPolicy;
    crawlPolicy.scope = policy.scope;
    crawlPolicy.include = policy.include;
    crawlPolicy.exclude = policy.exclude;
    const crawl::Scope scope(crawlPolicy, {QStringLiteral("http://127.0.0.1:8080/dir/index.html")});
    const std::vector<QString>& links = Links();
    std::int64_t kept = 0;
    for (auto _ : state)
        for (const QString& link : links)
            kept += scope.admits(link);
    benchmark::DoNotOptimize(kept);
    const double checks = double(state.iterations()) * double(links.size());
    // Seconds per check, shown with its SI prefix (318ns).
    state.counters["per_link"] =
        benchmark::Counter(checks, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["links"] = double(links.size());
    state.counters["kept"] = double(kept) / double(state.iterations());
}

const Policy Hosts{search::ScopeKind::Hosts, {}, {}};
const Policy Domain{search::ScopeKind::Domain, {}, {}};
const Policy Prefix{search::ScopeKind::Prefix, {}, {}};
const Policy HostsIncludeExclude{
    search::ScopeKind::Hosts,
    {QStringLiteral("/section/"), QStringLiteral("\\.html$")},
    {QStringLiteral("\\.(pdf|zip|tar\\.gz)$"), QStringLiteral("/private/")}};
const Policy NestedRepeat{search::ScopeKind::Any, {QStringLiteral("(a+)+$")}, {}};

} // namespace

BENCHMARK_CAPTURE(Admits, hosts, Hosts)->Unit(benchmark::kMicrosecond)->MinTime(0.5);
BENCHMARK_CAPTURE(Admits, domain, Domain)->Unit(benchmark::kMicrosecond)->MinTime(0.5);
BENCHMARK_CAPTURE(Admits, prefix, Prefix)->Unit(benchmark::kMicrosecond)->MinTime(0.5);
BENCHMARK_CAPTURE(Admits, hosts_include_exclude, HostsIncludeExclude)
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(0.5);
BENCHMARK_CAPTURE(Admits, any_include_nested_repeat, NestedRepeat)
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(0.5);

BENCHMARK_MAIN();
