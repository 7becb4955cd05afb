#pragma once

#include <QString>
#include <QStringList>

// The link rules written the slow, obvious way, every part a new string: an oracle for the
// fast scan and the in-place resolution of page/LinkExtraction.
namespace spindrel::test::reference {

// The entries of the list GetLinks gives, each as the rules make it, in anchor order.
QStringList Entries(const QString& text, const QString& base, int& pumps);

// What GetLinks gives for a page and a base URL; pumps counts the event pumps it would run.
QString GetLinks(const QString& text, const QString& base, int& pumps);

} // namespace spindrel::test::reference
