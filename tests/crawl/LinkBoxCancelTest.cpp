// Ending a window run from a link box, and closing the main window during a run, against a
// loopback site whose pages are fetched ahead. Each is compared with the main window's own
// Cancel Search pressed during the same page.
#include "store/Dates.h"
#include "store/Recordset.h"
#include "tests/crawl/CrawlFixture.h"
#include "tests/crawl/PageVisitFixture.h"
#include "tests/crawl/StoredRows.h"
#include "tests/support/DelayingServer.h"

#include <QPushButton>

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

namespace spindrel::test {
namespace {

using namespace std::chrono_literals;

const QString DoneQuestion = QStringLiteral("Done - display report?");
const QString ClosingCaption = QStringLiteral("Closing after the page in progress...");

std::string anchors(const std::vector<std::string>& hrefs) {
    std::string html;
    for (const std::string& href : hrefs)
        html += "<a href=\"" + href + "\">x</a>";
    return html;
}

std::vector<QString> messageTexts(ui::ScriptedToolkit& toolkit) {
    std::vector<QString> texts;
    for (const ui::RecordedMessage& message : toolkit.messages())
        texts.push_back(message.text);
    return texts;
}

// The second page visited, a.html, has six links; the page after it has links of its own, so
// a run that went on past a.html would store more rows and show more boxes.
struct Site {
    DelayingServer server{20ms};
    Site() {
        server.page("/index.html", "<p>kw</p>" + anchors({"a.html", "b.html", "c.html"}));
        server.page("/a.html", "<p>kw kw</p>" +
                                   anchors({"x1.html", "x2.html", "x3.html", "x4.html", "/"}) +
                                   anchors({"index.html"}));
        server.page("/b.html", "<p>kw</p>" + anchors({"y1.html", "y2.html"}));
        for (const char* path : {"/c.html", "/x1.html", "/x2.html", "/x3.html", "/x4.html",
                                 "/y1.html", "/y2.html", "/"})
            server.page(path, "<p>kw</p>");
    }
    QString box(const std::string& path, const char* outcome = " added") const {
        return server.qurl(path) + QString::fromLatin1(outcome);
    }
};

// Where during the visit of a.html the run is cancelled.
enum class Moment {
    SecondBoxOfThePage,  // while the box of its second link is up
    BeforeThePagesBoxes, // at a pump of its visit before its first box
};

struct Way {
    const char* name;
    Moment moment;
    // How the cancel is given: the box's own Cancel Search answers the box; the others act
    // while it is up, or at the pump.
    enum { BoxsCancelSearch, ClosingTheWindow } how;
};

const Way Ways[] = {
    {"BoxsCancelSearch", Moment::SecondBoxOfThePage, Way::BoxsCancelSearch},
    {"ClosingTheWindowWithABoxUp", Moment::SecondBoxOfThePage, Way::ClosingTheWindow},
    {"ClosingTheWindowBeforeThePagesBoxes", Moment::BeforeThePagesBoxes, Way::ClosingTheWindow},
};

void PrintTo(const Way& way, std::ostream* out) {
    *out << way.name;
}

class LinkBoxCancel : protected Site,
                      public CrawlFixture,
                      public ::testing::WithParamInterface<Way> {
protected:
    struct Crawl {
        std::vector<QString> messages;
        std::vector<Stored> rows;
    };

    void loadFresh(const QString& name) {
        file = folder.file(name);
        folder.toolkit().clearMessages();
        load({{server.qurl("/index.html"), true, 0, NeverSearchedText}},
             {{QStringLiteral("kw"), 5}});
    }

    // The main window's Cancel Search pressed while the box of a.html's second link is up:
    // every box of a.html is still shown, and the run ends after it.
    Crawl withTheMainWindowsCancel() {
        loadFresh(QStringLiteral("reference.mdb"));
        for (int i = 0; i < 9; ++i) // index's three boxes, a.html's six
            folder.toolkit().answerMessage(ui::MessageAnswer::Ok);
        folder.toolkit().onMessage([&](const ui::RecordedMessage& message) {
            if (message.text == box("/x2.html"))
                window.cancelSearchButton->click();
        });
        run();
        folder.toolkit().onMessage({});
        return {messageTexts(folder.toolkit()), storedRows(file)};
    }
};

TEST_P(LinkBoxCancel, EndsTheRunAfterThePageStoredWithAllItsLinksAsTheMainWindowsCancelDoes) {
    const Crawl reference = withTheMainWindowsCancel();
    const std::vector<QString> referenceBoxes = {
        box("/a.html"),  box("/b.html"),  box("/c.html"),
        box("/x1.html"), box("/x2.html"), box("/x3.html"),
        box("/x4.html"), box("/"),        box("/index.html", " rejected as duplicate")};
    std::vector<QString> expected = referenceBoxes;
    expected.push_back(DoneQuestion);
    ASSERT_EQ(reference.messages, expected);
    // index and a.html visited, and every link of a.html stored, none of them visited.
    ASSERT_EQ(reference.rows.size(), 9u);
    EXPECT_EQ(stampedCount(), 2);
    EXPECT_EQ(reference.rows[1], (Stored{server.qurl("/a.html"), false, 2, true}));
    EXPECT_EQ(reference.rows[8], (Stored{server.qurl("/"), false, 0, false}));

    const Way way = GetParam();
    loadFresh(QStringLiteral("cancelled.mdb"));
    window.show();
    const std::size_t boxesShown = way.moment == Moment::SecondBoxOfThePage ? 5 : 3;
    if (way.how == Way::BoxsCancelSearch) {
        for (std::size_t i = 1; i < boxesShown; ++i)
            folder.toolkit().answerMessage(ui::MessageAnswer::Ok);
        folder.toolkit().answerMessage(ui::MessageAnswer::CancelSearch);
    }
    bool acted = false;
    std::size_t captionsBeforeClose = 0;
    auto act = [&] {
        acted = true;
        captionsBeforeClose = captions.size();
        if (way.how == Way::ClosingTheWindow)
            window.close();
    };
    // The pump count when index's last box was shown. That box is followed by its own pump, the
    // walk's at the end of index's visit and the walk's after its step on to a.html; every pump
    // after those comes in a.html's visit, which has stamped its row, and has shown none of its
    // boxes while only index's three boxes are shown.
    long pumpsAtIndexsLastBox = -1;
    folder.toolkit().onMessage([&](const ui::RecordedMessage& message) {
        if (message.text == box("/c.html"))
            pumpsAtIndexsLastBox = folder.toolkit().pumpCount();
        if (way.moment == Moment::SecondBoxOfThePage && message.text == box("/x2.html"))
            act();
    });
    run([&](long pumpNumber) {
        if (way.moment == Moment::BeforeThePagesBoxes && !acted && pumpsAtIndexsLastBox >= 0 &&
            pumpNumber > pumpsAtIndexsLastBox + 3 && folder.toolkit().messages().size() == 3)
            act();
    });
    folder.toolkit().onMessage({});
    ASSERT_TRUE(acted);

    EXPECT_EQ(storedRows(file), reference.rows);
    EXPECT_EQ(integrityOf(file), "ok");
    // No box of a.html after the cancel; the boxes before it are those of the reference.
    expected.assign(referenceBoxes.begin(), referenceBoxes.begin() + std::ptrdiff_t(boxesShown));
    if (way.how == Way::ClosingTheWindow) {
        // The program ends without the question; until then the caption says why it waits.
        EXPECT_EQ(messageTexts(folder.toolkit()), expected);
        EXPECT_FALSE(window.isVisible());
        ASSERT_GT(captions.size(), captionsBeforeClose);
        for (std::size_t i = captionsBeforeClose; i < captions.size(); ++i)
            EXPECT_EQ(captions[i], ClosingCaption) << i;
    } else {
        expected.push_back(DoneQuestion);
        EXPECT_EQ(messageTexts(folder.toolkit()), expected);
        EXPECT_TRUE(window.isVisible());
        EXPECT_EQ(window.windowTitle(), file);
        EXPECT_FALSE(window.CancelFlag);
        EXPECT_TRUE(window.runSearchButton->isEnabled());
        EXPECT_FALSE(window.cancelSearchButton->isEnabled());
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, LinkBoxCancel, ::testing::ValuesIn(Ways),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace spindrel::test
