/*
 * Builds a fixed set of linked HTML pages and hands them to a loopback server. The constructor
 * turns each row of the Pages table into HTML and registers it under its path, so the site is
 * complete once the object exists. The address methods then ask the server for the URLs of two of
 * those pages.
 */
#include "shots/GardenSite.h"

#include <string>
#include <vector>

namespace spindrel::shots {

namespace {

struct Page {
    const char* path;
    const char* title;
    // These three set the repeats in the page's paragraph; titles and link texts can add more.
    int spider;
    int silk;
    int web;
    std::vector<const char*> links;
};

const Page Pages[] = {
    {"/index.html",
     "Garden spiders",
     2,
     1,
     0,
     {"orb-weavers.html", "jumping-spiders.html", "silk.html", "about.html"}},
    {"/orb-weavers.html", "Orb weavers", 6, 3, 4, {"webs.html", "silk.html", "index.html"}},
    {"/jumping-spiders.html", "Jumping spiders", 5, 0, 0, {"index.html", "orb-weavers.html"}},
    {"/silk.html", "Silk", 2, 9, 2, {"webs.html", "/index.html#top"}},
    {"/webs.html", "Webs", 3, 4, 8, {"orb-weavers.html", "building-a-web.html"}},
    {"/building-a-web.html", "Building a web", 1, 3, 6, {"webs.html"}},
    {"/about.html", "About this site", 0, 0, 0, {"index.html"}},
};

// Every third word ends a sentence: "web" 4 times gives "web and web and web. web and ", and 0
// times gives an empty string.
std::string repeated(const char* word, int times) {
    std::string text;
    for (int i = 0; i < times; ++i)
        text += std::string(word) + (i % 3 == 2 ? ". " : " and ");
    return text;
}

std::string body(const Page& page) {
    std::string html = "<html><head><title>" + std::string(page.title) +
                       "</title></head><body><h1>" + page.title + "</h1><p>" +
                       repeated("spider", page.spider) + repeated("silk", page.silk) +
                       repeated("web", page.web) + "</p><ul>";
    for (const char* link : page.links)
        html += "<li><a href=\"" + std::string(link) + "\">" + link + "</a></li>";
    return html + "</ul></body></html>";
}

} // namespace

GardenSite::GardenSite() {
    for (const Page& page : Pages)
        server_.page(page.path, body(page));
}

QString GardenSite::typedHome() const {
    return server_.qurl("/index.html").mid(static_cast<qsizetype>(std::string("http://").size()));
}

QString GardenSite::about() const {
    return server_.qurl("/about.html");
}

} // namespace spindrel::shots
