#pragma once

#include <QtGlobal>

#include <functional>

namespace spindrel::crawl {

// A page of at least this many characters is scored, and its html parsed, on a thread other
// than the crawl's while the crawl runs the event pump (ui::RunBesidePump): those steps take
// milliseconds a megabyte, and the windows are not kept waiting for them. A shorter page is read
// in less time than a thread takes to start.
inline constexpr qsizetype LongPageCharacters = qsizetype(256) * 1024;

// For tests: runs as each read of a long page off the crawl's thread begins (its scoring, its
// parse at its visit or ahead of it), on the thread that reads. Empty: none.
void SetLongReadHookForTesting(std::function<void()> hook);
// Every read of a long page off the crawl's thread calls it first.
void LongReadBegins();

} // namespace spindrel::crawl
