#pragma once

#include <functional>

namespace spindrel::ui {

class EventPump;

// Runs work on a thread of its own while the calling thread runs pump every few milliseconds,
// until the work is over, then throws again whatever the work threw. A step that would keep the
// windows from being served for longer than a moment (reading a page of many megabytes, storing
// a page of a million links) runs so, and the windows repaint and take their clicks meanwhile.
// What the work touches must be left alone by the pump's handlers; the work may not pump. When
// no thread can be made, the work runs on the calling thread, without pumps. A second work,
// alongside, runs at the same time on a thread of its own; what work threw is thrown first.
void RunBesidePump(EventPump& pump, const std::function<void()>& work,
                   const std::function<void()>& alongside = {});

// For tests: runs as each work of RunBesidePump begins, on its thread. Empty: none.
void SetBesidePumpHookForTesting(std::function<void()> hook);

} // namespace spindrel::ui
