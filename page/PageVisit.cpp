#include "page/PageVisit.h"

namespace spindrel::page {

// Placeholder until the page visit lands.
void SearchURL(const QString&, const std::vector<QString>&, const std::vector<std::int16_t>&,
               Inet&, ui::Toolkit&) {}
void AddLinksToSearch(const QString&, const QString&, ui::Toolkit&) {}

} // namespace spindrel::page
