// Writes a static site for the whole-crawl benchmark: index.html and pages s<k>/p<i>.html, each
// about the given size, each linking to the next page (so every page is reachable from the
// index) and to pseudo-random others, in both quote styles and in relative, dot-segment and
// root-relative forms. Keywords are woven into the text at the given density.
//
//   spindrel_site_gen DIR [--pages N] [--links L] [--size BYTES] [--density PER_MILLE]

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

namespace {

struct Options {
    std::filesystem::path out;
    int pages = 1001;
    int links = 20;
    std::size_t size = 20 * 1024;
    int density = 10; // keyword occurrences per 1000 words
};

class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed * 2654435761ULL + 1) {}
    std::uint32_t below(std::uint32_t n) {
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<std::uint32_t>(state_ >> 33) % n;
    }

private:
    std::uint64_t state_;
};

constexpr std::array<const char*, 20> Words{"the",     "of",     "and",     "river",  "bridge",
                                            "market",  "garden", "window",  "stone",  "letter",
                                            "morning", "street", "lantern", "summer", "field",
                                            "people",  "season", "village", "house",  "paper"};
// The keywords of the benchmark search that occur; the others never do.
constexpr std::array<const char*, 4> Keywords{"spindle", "Crawler", "harbour", "Müller"};

constexpr int PagesPerFolder = 100;

std::string folderOf(int page) {
    return "s" + std::to_string(page / PagesPerFolder);
}

std::string fileOf(int page) {
    return page == 0 ? "index.html" : folderOf(page) + "/p" + std::to_string(page) + ".html";
}

// The link from page `from` to page `to`, in one of several forms.
std::string linkText(int from, int to, std::uint32_t form) {
    if (to == 0)
        return "/index.html";
    const std::string target = folderOf(to) + "/p" + std::to_string(to) + ".html";
    if (from == 0)
        return form % 2 == 0 ? target : "/" + target;
    switch (form % 4) {
    case 0:
        return "../" + target;
    case 1:
        return "/" + target;
    case 2:
        return folderOf(from) == folderOf(to) ? "p" + std::to_string(to) + ".html#top"
                                              : "../" + target + "#top";
    default:
        return "./../" + target;
    }
}

void appendWords(std::string& out, Random& random, int count, int density) {
    for (int i = 0; i < count; ++i) {
        out += ' ';
        if (int(random.below(1000)) < density)
            out += Keywords[random.below(Keywords.size())];
        else
            out += Words[random.below(Words.size())];
    }
}

std::string makePage(const Options& o, int page) {
    Random random(std::uint64_t(page) + 1);
    std::string out;
    out.reserve(o.size + 4096);
    out += "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Page " +
           std::to_string(page) +
           "</title>\n<style>p > b { color: #224; }</style>\n"
           "<script>var n = " +
           std::to_string(page) +
           "; if (n > 3 && n < 9000) { n = n >> 1; }</script>\n"
           "</head>\n<body>\n<div class=\"page\" id='p" +
           std::to_string(page) + "'>\n";

    // The links are spread evenly over the text; the first one leads on to the next page.
    const int links = o.links;
    const std::size_t bodyBudget = o.size > out.size() + 64 ? o.size - out.size() - 64 : 0;
    const std::size_t perLink = links > 0 ? bodyBudget / std::size_t(links + 1) : bodyBudget;
    for (int l = 0; l <= links; ++l) {
        const std::size_t until = out.size() + perLink;
        out += "<p>";
        while (out.size() + 8 < until)
            appendWords(out, random, 8, o.density);
        out += " <b>note</b></p>\n";
        if (l == links)
            break;
        const int to = l == 0 ? (page + 1) % o.pages : int(random.below(std::uint32_t(o.pages)));
        const std::string href = linkText(page, to, random.below(4));
        if (l % 2 == 0)
            out += "<a href=\"" + href + "\" class='nav'>to " + std::to_string(to) + "</a>\n";
        else
            out += "<a href='" + href + "' title=\"page " + std::to_string(to) + "\">more</a>\n";
    }
    out += "</div>\n</body></html>\n";
    return out;
}

bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        const char* v = nullptr;
        if (arg == "--pages" && (v = value()))
            o.pages = std::atoi(v);
        else if (arg == "--links" && (v = value()))
            o.links = std::atoi(v);
        else if (arg == "--size" && (v = value()))
            o.size = std::size_t(std::atoll(v));
        else if (arg == "--density" && (v = value()))
            o.density = std::atoi(v);
        else if (!arg.empty() && arg[0] != '-' && o.out.empty())
            o.out = arg;
        else
            return false;
    }
    return !o.out.empty() && o.pages >= 1 && o.links >= 0;
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parse(argc, argv, o)) {
        std::cerr << "usage: spindrel_site_gen DIR [--pages N] [--links L] [--size BYTES] "
                     "[--density PER_MILLE]\n";
        return 2;
    }
    std::size_t bytes = 0;
    for (int page = 0; page < o.pages; ++page) {
        const std::filesystem::path file = o.out / fileOf(page);
        std::filesystem::create_directories(file.parent_path());
        const std::string text = makePage(o, page);
        std::ofstream(file, std::ios::binary) << text;
        bytes += text.size();
    }
    std::cout << o.pages << " pages, " << bytes << " bytes\n";
    return 0;
}
