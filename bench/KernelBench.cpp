// The text kernels of a page visit on ordinary and hostile pages. Every figure comes with
// x_memchr: the kernel's time over the time of one memchr pass over the same buffer, measured in
// the same run, so that the figures read as multiples of the machine's plain scanning speed.
// out_chars is the size of the result in characters (for scoring: the sum of the ten counts).
// The decoding kernels read the page as the bytes a server sends, and their figures are over
// those bytes.

#include "bench/KernelPages.h"
#include "fetch/BodyDecoding.h"
#include "text/HtmlLinkReader.h"
#include "text/LinkExtraction.h"
#include "text/TagStripping.h"
#include "toolkit/EventPump.h"

#include <QStringEncoder>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <utility>

namespace {

using namespace spindrel;
using Clock = std::chrono::steady_clock;

struct Page {
    std::string name;
    std::function<QString()> make;
};

const Page Pages[] = {
    {"realistic_1Mi", [] { return bench::RealisticPage(qsizetype(1) << 20); }},
    {"gt_16Mi", [] { return bench::GreaterThanPage(qsizetype(16) << 20); }},
    {"gt_16Mi_then_tag", [] { return bench::GreaterThanThenTagPage(qsizetype(16) << 20); }},
    {"anchors_200k", [] { return bench::AnchorPage(200000); }},
};

// Pages are made once, on first use, and kept for the whole run.
const QString& PageText(const Page& page) {
    static std::map<std::string, QString> made;
    auto found = made.find(page.name);
    if (found == made.end())
        found = made.emplace(page.name, page.make()).first;
    return found->second;
}

std::size_t BufferBytes(const QString& text) {
    return std::size_t(text.size()) * sizeof(QChar);
}

// The best time of one memchr pass over a buffer, for a byte that is not in it.
double MemchrSeconds(const void* data, std::size_t bytes) {
    static std::map<const void*, double> measured;
    if (auto found = measured.find(data); found != measured.end())
        return found->second;
    double best = 1e30;
    const auto until = Clock::now() + std::chrono::milliseconds(100);
    int passes = 0;
    while (passes < 5 || Clock::now() < until) {
        const auto start = Clock::now();
        const void* hit = std::memchr(data, 0x01, bytes);
        benchmark::DoNotOptimize(hit);
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
        ++passes;
    }
    measured.emplace(data, best);
    return best;
}

class NoPump : public ui::EventPump {
public:
    void pumpEvents() override {}
};

// Runs body once per iteration and reports bytes per second over the buffer and the ratio to
// memchr over it.
template <typename Body>
void MeasureBuffer(benchmark::State& state, const void* data, std::size_t bytes, Body&& body) {
    const double memchrSeconds = MemchrSeconds(data, bytes);
    const auto start = Clock::now();
    for (auto _ : state)
        body();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes));
    state.counters["x_memchr"] = seconds / double(state.iterations()) / memchrSeconds;
    state.counters["out_chars"] = 0;
}

template <typename Body> void Measure(benchmark::State& state, const QString& text, Body&& body) {
    MeasureBuffer(state, text.constData(), BufferBytes(text), std::forward<Body>(body));
}

void Memchr(benchmark::State& state, const Page& page) {
    const QString& text = PageText(page);
    Measure(state, text, [&] {
        const void* hit = std::memchr(text.constData(), 0x01, BufferBytes(text));
        benchmark::DoNotOptimize(hit);
    });
}

void StripTags(benchmark::State& state, const Page& page) {
    const QString& text = PageText(page);
    qsizetype out = 0;
    Measure(state, text, [&] {
        const QString stripped = text::StripTags(text);
        out = stripped.size();
        benchmark::DoNotOptimize(stripped.constData());
    });
    state.counters["out_chars"] = double(out);
}

// What a page visit does: the page stripped once, ten keywords counted in it.
void Score(benchmark::State& state, const Page& page) {
    const QString& text = PageText(page);
    const std::vector<QString> keywords = bench::BenchKeywords();
    std::int64_t total = 0;
    Measure(state, text, [&] {
        const std::vector<std::int32_t> counts = text::CountKeywords(text, keywords);
        total = 0;
        for (std::int32_t count : counts)
            total += count;
        benchmark::DoNotOptimize(counts.data());
    });
    state.counters["out_chars"] = double(total);
}

// The same counts with one SearchForKW per keyword, the page stripped anew each time.
void ScorePerKeyword(benchmark::State& state, const Page& page) {
    const QString& text = PageText(page);
    const std::vector<QString> keywords = bench::BenchKeywords();
    Measure(state, text, [&] {
        std::int32_t total = 0;
        for (const QString& keyword : keywords)
            total += text::SearchForKW(text, keyword);
        benchmark::DoNotOptimize(total);
    });
}

void GetLinks(benchmark::State& state, const Page& page) {
    const QString& text = PageText(page);
    const QString base = QStringLiteral("http://127.0.0.1:8080/dir/");
    NoPump pump;
    qsizetype out = 0;
    Measure(state, text, [&] {
        const QString list = text::GetLinks(text, base, pump);
        out = list.size();
        benchmark::DoNotOptimize(list.constData());
    });
    state.counters["out_chars"] = double(out);
}

// The html reader's pass over the page alone: its hrefs and anchor texts, nothing resolved.
void ParseHtml(benchmark::State& state, const Page& page) {
    const QString& text = PageText(page);
    std::size_t out = 0;
    Measure(state, text, [&] {
        const text::HtmlLinkParse parse = text::ParseHtmlLinks(text);
        out = parse.anchors.size();
        benchmark::DoNotOptimize(parse.anchors.data());
    });
    state.counters["anchors"] = double(out);
}

// The html reader on the same page: read in one pass, each link's anchor text read, every link
// resolved as the literal reader resolves it.
void GetLinksHtml(benchmark::State& state, const Page& page) {
    const QString& text = PageText(page);
    const QString base = QStringLiteral("http://127.0.0.1:8080/dir/");
    NoPump pump;
    qsizetype out = 0;
    Measure(state, text, [&] {
        const text::LinkList list = text::ListHtmlLinks(text, base, pump);
        out = list.joined.size();
        benchmark::DoNotOptimize(list.joined.constData());
    });
    state.counters["out_chars"] = double(out);
}

// How a decoding kernel's page says its charset.
enum class Declared { Header, Meta, Nowhere };

// The page in charset, its <meta charset> naming that charset or removed, made once and kept
// for the whole run. A character the charset lacks becomes whatever its encoder writes for it.
const std::string& PageBytes(const Page& page, const char* charset, Declared declared) {
    static std::map<std::tuple<std::string, std::string, Declared>, std::string> made;
    const auto key = std::make_tuple(page.name, std::string(charset), declared);
    auto found = made.find(key);
    if (found == made.end()) {
        QString text = PageText(page);
        text.replace(QStringLiteral("<meta charset=\"utf-8\">"),
                     declared == Declared::Meta
                         ? QStringLiteral("<meta charset=\"%1\">").arg(QLatin1String(charset))
                         : QString());
        QStringEncoder encoder(charset);
        found = made.emplace(key, QByteArray(encoder(text)).toStdString()).first;
    }
    return found->second;
}

// DecodeBody on the page in charset, the charset named where declared says.
void Decode(benchmark::State& state, const Page& page, const char* charset, Declared declared) {
    const std::string& bytes = PageBytes(page, charset, declared);
    const std::string contentType = declared == Declared::Header
                                        ? std::string("text/html; charset=") + charset
                                        : std::string("text/html");
    qsizetype out = 0;
    MeasureBuffer(state, bytes.data(), bytes.size(), [&] {
        const QString text = fetch::DecodeBody(bytes, contentType);
        out = text.size();
        benchmark::DoNotOptimize(text.constData());
    });
    state.counters["out_chars"] = double(out);
}

// The decodings measured. Undeclared UTF-8 is checked to be UTF-8 before it is read as it;
// for undeclared Windows-1252 the check fails at the first byte that is not UTF-8.
struct Decoding {
    const char* name;
    const char* charset;
    Declared declared;
};

const Decoding Decodings[] = {
    {"Decode_utf8_header", "utf-8", Declared::Header},
    {"Decode_utf8_meta", "utf-8", Declared::Meta},
    {"Decode_utf8_undeclared", "utf-8", Declared::Nowhere},
    {"Decode_1252_header", "windows-1252", Declared::Header},
    {"Decode_1252_meta", "windows-1252", Declared::Meta},
    {"Decode_1252_undeclared", "windows-1252", Declared::Nowhere},
    {"Decode_1251_header", "windows-1251", Declared::Header},
    {"Decode_sjis_header", "shift_jis", Declared::Header},
};

struct Kernel {
    const char* name;
    void (*run)(benchmark::State&, const Page&);
};

const Kernel Kernels[] = {
    {"memchr", Memchr},
    {"StripTags", StripTags},
    {"Score10", Score},
    {"Score10_per_keyword", ScorePerKeyword},
    {"GetLinks", GetLinks},
    {"ParseHtml", ParseHtml},
    {"GetLinksHtml", GetLinksHtml},
};

} // namespace

int main(int argc, char** argv) {
    for (const Page& page : Pages)
        for (const Kernel& kernel : Kernels)
            benchmark::RegisterBenchmark(
                (std::string(kernel.name) + "/" + page.name).c_str(),
                [&page, run = kernel.run](benchmark::State& state) { run(state, page); })
                ->Unit(benchmark::kMicrosecond)
                ->MinTime(0.2);
    for (const Page& page : Pages)
        for (const Decoding& decoding : Decodings)
            benchmark::RegisterBenchmark((std::string(decoding.name) + "/" + page.name).c_str(),
                                         [&page, decoding](benchmark::State& state) {
                                             Decode(state, page, decoding.charset,
                                                    decoding.declared);
                                         })
                ->Unit(benchmark::kMicrosecond)
                ->MinTime(0.2);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
