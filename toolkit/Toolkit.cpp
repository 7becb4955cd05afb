/*
 * Keeps a pointer to the toolkit in use without owning it; setToolkit must run before the first
 * toolkit() call.
 */
#include "toolkit/Toolkit.h"

#include <cassert>

namespace spindrel::ui {

namespace {
Toolkit* current = nullptr;
}

Toolkit& toolkit() {
    assert(current && "no toolkit installed");
    return *current;
}

void setToolkit(Toolkit* toolkit) {
    current = toolkit;
}

} // namespace spindrel::ui
