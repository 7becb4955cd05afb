#pragma once

#include "failure/Failure.h"
#include "store/Connection.h"
#include "store/Dates.h"
#include "store/Recordset.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/SearchFile.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>

namespace spindrel::test {

// The two journals a search file may be in, as test parameters.
struct Journal {
    const char* name;
    bool wal;
    friend void PrintTo(const Journal& journal, std::ostream* out) { *out << journal.name; }
};

// Runs at the end of its scope.
struct AtExit {
    std::function<void()> action;
    ~AtExit() { action(); }
};

// A connection to file opened to read, to write or to run it, waiting up to timeout seconds.
inline std::shared_ptr<store::Connection> openAs(store::OpenMode mode, const QString& file,
                                                 int timeout = 10) {
    auto connection = std::make_shared<store::Connection>();
    connection->ConnectionTimeout = timeout;
    connection->Mode = mode;
    connection->Open(file);
    return connection;
}

// Every name in a folder, hidden ones included, in order.
inline QStringList folderEntries(const QString& folderPath) {
    return QDir(folderPath)
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                   QDir::Name);
}

// A search file in a temporary program folder, opened through the store.
class StoreFixture : public ::testing::Test {
protected:
    ProgramFolder folder;
    QString path = folder.file(QStringLiteral("my search.mdb"));

    std::shared_ptr<store::Connection> connect(const QString& file, int timeout = 10) {
        return openAs(store::OpenMode::Write, file, timeout);
    }
    std::shared_ptr<store::Connection> connect() { return connect(path); }

    static std::unique_ptr<store::Recordset>
    query(const std::shared_ptr<store::Connection>& connection, store::Query which) {
        auto recordset = std::make_unique<store::Recordset>();
        recordset->Open(which, connection);
        return recordset;
    }

    static QStringList urlsOf(const std::vector<LinkRow>& rows) {
        QStringList urls;
        for (const LinkRow& row : rows)
            urls << row.url;
        return urls;
    }

    // Walks a links recordset from its first row and gives the URLs it passes.
    static QStringList walk(store::Recordset& links) {
        QStringList urls;
        links.MoveFirst();
        while (!links.Eof()) {
            urls << links.Fields(QStringLiteral("URL")).toString();
            links.MoveNext();
        }
        return urls;
    }

    // Adds a found link the way link harvesting writes it.
    static void addLink(store::Recordset& links, const QString& url) {
        links.AddNew();
        links.Collect(QStringLiteral("URL"), url);
        links.Collect(QStringLiteral("relevance"), 0);
        links.Collect(QStringLiteral("starting"), false);
        links.Collect(QStringLiteral("searched"), store::NeverSearched());
        links.Update();
    }

    static QByteArray bytesOf(const QString& file) {
        QFile in(file);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray("<missing>");
    }
};

// Runs action and gives the Failure it throws; fails the test when it throws none.
template <class Action> Failure failureOf(Action&& action) {
    try {
        action();
    } catch (const Failure& failure) {
        return failure;
    }
    ADD_FAILURE() << "expected a Failure";
    return Failure(0, QString());
}

} // namespace spindrel::test
