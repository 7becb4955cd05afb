#include "store/ConnectionString.h"

#include <QStringList>

namespace spindrel::store {

namespace {

bool isDataSourceKey(QStringView key) {
    return key.trimmed().compare(u"Data Source", Qt::CaseInsensitive) == 0;
}

} // namespace

QString dataSourceOf(const QString& connectionString) {
    const QStringList pairs = connectionString.split(u';');
    QString dataSource;
    for (qsizetype i = 0; i < pairs.size(); ++i) {
        const QString& pair = pairs[i];
        const qsizetype equals = pair.indexOf(u'=');
        if (equals < 0 || !isDataSourceKey(QStringView(pair).left(equals)))
            continue;
        // The value runs on over later pieces as long as none of them is a pair of its own, so
        // a path that holds ";" survives when Data Source comes last.
        QString value = pair.mid(equals + 1);
        qsizetype next = i + 1;
        while (next < pairs.size() && !pairs[next].contains(u'='))
            ++next;
        for (qsizetype j = i + 1; j < next; ++j)
            value += u';' + pairs[j];
        i = next - 1;
        value = value.trimmed();
        // A connection string may end with ";": that closes the pair and is no part of the path.
        while (value.endsWith(u';'))
            value = value.chopped(1).trimmed();
        dataSource = value;
    }
    return dataSource;
}

} // namespace spindrel::store
