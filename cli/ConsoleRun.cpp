#include "cli/ConsoleRun.h"

#include "cli/Console.h"
#include "cli/ConsoleToolkit.h"
#include "cli/InterruptSignals.h"
#include "cli/ProgressLine.h"

namespace spindrel::cli {

ConsoleRun::ConsoleRun(ConsoleToolkit& toolkit, InterruptSignals& interrupts,
                       ProgressLine* progress, bool quiet)
    : toolkit_(toolkit), interrupts_(interrupts), progress_(progress), quiet_(quiet) {
    // A fetch pumps every few tens of milliseconds while it waits, so the line keeps counting
    // the seconds of a slow page.
    toolkit_.setOnPump([this] { show(); });
    if (progress_)
        toolkit_.setBeforeLine([this] { progress_->makeRoomForOutput(); });
}

ConsoleRun::~ConsoleRun() {
    toolkit_.setOnPump({});
    toolkit_.setBeforeLine({});
    toolkit_.setMuted(false);
}

void ConsoleRun::runStarting() {
    elapsed_.start();
    keepLastWords();
}

void ConsoleRun::pageLimitKnown(std::int32_t pageLimit) {
    // The first line waits for the limit, which the search may set.
    pageLimit_ = pageLimit;
    show();
}

void ConsoleRun::walkPreparing(std::int64_t links) {
    // Said at once, terminal or not: nothing else is shown until the first visit.
    WriteError(QStringLiteral("preparing the best-first walk of %1 links...").arg(links));
}

void ConsoleRun::visitStarting(const QString& url) {
    // A visit begins once the one before it is committed.
    stored_ = counts_;
    keepLastWords();
    url_ = url;
    visiting_ = true;
    // A visit shows no message but those of its links.
    if (quiet_)
        toolkit_.setMuted(true);
    show();
}

void ConsoleRun::pageVisited(std::int32_t, const crawl::VisitOutcome& outcome) {
    toolkit_.setMuted(false);
    // On a file that cannot be read the walk takes a step with no link to visit: nothing was
    // fetched then, so nothing is counted.
    if (!visiting_)
        return;
    visiting_ = false;
    ++counts_.pages;
    counts_.added += outcome.linksAdded;
    counts_.duplicates += outcome.duplicates;
    counts_.outOfScope += outcome.outOfScope;
    const bool failed = !outcome.fetched && !outcome.disallowed;
    counts_.failed += failed ? 1 : 0;
    if (failed)
        ++counts_.failedBy[outcome.failure];
    counts_.disallowed += outcome.disallowed ? 1 : 0;
    // The lines of a visit leave together once it is over, however standard output is buffered.
    FlushOut();
    show();
}

bool ConsoleRun::cancelRequested() {
    // Lines that can no longer be written would be lost, so the run stops as at Ctrl-C.
    return interrupts_.received() != 0 || OutputFailed();
}

void ConsoleRun::runEnding() {
    endSeconds_ = seconds();
    stored_ = counts_;
    keepLastWords();
    url_.clear();
    if (progress_)
        progress_->finish();
    FlushOut();
}

double ConsoleRun::seconds() const {
    if (endSeconds_ >= 0)
        return endSeconds_;
    return elapsed_.isValid() ? double(elapsed_.nsecsElapsed()) / 1e9 : 0.0;
}

void ConsoleRun::show() {
    const bool stopping = interrupts_.received() != 0;
    // Once the run is stopping, a second signal may come at any pump: its words keep the time,
    // refreshed no faster than the signal's few buffers allow (each visit refreshes them too).
    if (stopping && (!timeKept_.isValid() || timeKept_.elapsed() >= ProgressLine::MinIntervalMs)) {
        keepLastWords();
        timeKept_.start();
    }
    if (!progress_ || !progress_->due())
        return;
    progress_->draw(
        ProgressText(counts_, pageLimit_, seconds(), url_, stopping, progress_->columns()));
}

void ConsoleRun::keepLastWords() {
    RunEnding ending;
    ending.kind = RunEnding::Kind::EndedAtOnce;
    interrupts_.setLastWords((progress_ ? ProgressLine::erasingCodes() : QByteArray()) +
                             ErrorLineBytes(SummaryText(stored_, seconds(), ending)));
}

} // namespace spindrel::cli
