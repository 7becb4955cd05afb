/*
 * Holds one process-wide callback, built on first use, which LongReadBegins runs on the calling
 * thread unless it is empty.
 */
#include "crawl/LongRead.h"

namespace spindrel::crawl {

namespace {

std::function<void()>& longReadHook() {
    static std::function<void()> hook;
    return hook;
}

} // namespace

void SetLongReadHookForTesting(std::function<void()> hook) {
    longReadHook() = std::move(hook);
}

void LongReadBegins() {
    if (longReadHook())
        longReadHook()();
}

} // namespace spindrel::crawl
