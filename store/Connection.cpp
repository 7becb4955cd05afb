#include "store/Connection.h"

#include "store/ConnectionImpl.h"
#include "store/ConnectionString.h"
#include "store/Failure.h"

#include <QFile>
#include <QFileInfo>

#include <climits>
#include <initializer_list>

namespace spindrel::store {

namespace {

QString quoted(const QString& path) {
    return u'"' + path + u'"';
}

[[noreturn]] void cannotOpen(const QString& path, const QString& why) {
    throw Failure(EngineFailureCode,
                  QStringLiteral("Cannot open the search database %1: %2").arg(quoted(path), why));
}

bool isBusy(int rc) {
    return (rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED;
}

QString lockedWhy(int timeoutSeconds) {
    return QStringLiteral("the file is locked by another program (waited %1 s).")
        .arg(timeoutSeconds);
}

// Checks the file itself before SQLite sees it: SQLite would take an empty file for a new
// database and write to it.
void checkFile(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists())
        cannotOpen(path, QStringLiteral("the file does not exist."));
    if (info.isDir())
        cannotOpen(path, QStringLiteral("it is a folder, not a file."));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        cannotOpen(path, QStringLiteral("the file cannot be read (%1).").arg(file.errorString()));
    const QByteArray header = file.read(16);
    if (header.isEmpty())
        cannotOpen(path, QStringLiteral("the file is empty, so it is not a search database."));
    if (header != QByteArray("SQLite format 3", 16))
        cannotOpen(path,
                   QStringLiteral("the file is not a search database (not an SQLite database)."));
}

struct TableShape {
    const char* name;
    std::initializer_list<const char*> columns;
};

const TableShape searchTables[] = {
    {"links", {"URL", "starting", "relevance", "searched"}},
    {"keywords", {"keyword", "importance"}},
};

} // namespace

void OpenSearchConnection(Connection& connection, const QString& connectionString) {
    connection.ConnectionString = connectionString;
    connection.ConnectionTimeout = 10;
    connection.CursorLocation = 1;
    connection.Open(QString(), QString(), QString(), -1);
}

sqlite3_stmt* Connection::Impl::statement(std::string_view sql) {
    auto found = statements.find(sql);
    if (found == statements.end()) {
        sqlite3_stmt* raw = nullptr;
        const int rc = sqlite3_prepare_v3(db.get(), sql.data(), static_cast<int>(sql.size()),
                                          SQLITE_PREPARE_PERSISTENT, &raw, nullptr);
        StatementHandle prepared(raw);
        if (rc != SQLITE_OK)
            fail(rc, QStringLiteral("prepare a statement"));
        found = statements.emplace(std::string(sql), std::move(prepared)).first;
    }
    sqlite3_stmt* statement = found->second.get();
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    return statement;
}

void Connection::Impl::fail(int rc, const QString& doing) const {
    if (isBusy(rc))
        throw Failure(EngineFailureCode, QStringLiteral("Cannot %1 in %2: %3")
                                             .arg(doing, quoted(path), lockedWhy(timeoutSeconds)));
    throw Failure(EngineFailureCode,
                  QStringLiteral("Cannot %1 in %2: %3")
                      .arg(doing, quoted(path), QString::fromUtf8(sqlite3_errmsg(db.get()))));
}

Connection::Connection() : impl_(std::make_unique<Impl>()) {}
Connection::~Connection() = default;

void Connection::Open(const QString& connectionString, const QString&, const QString&, int) {
    if (isOpen())
        throw Failure(EngineFailureCode, QStringLiteral("The connection is already open."));
    const QString text = connectionString.isEmpty() ? ConnectionString : connectionString;
    const QString path = dataSourceOf(text);
    if (path.isEmpty())
        throw Failure(EngineFailureCode,
                      QStringLiteral("Cannot open a search database: the connection string names "
                                     "no Data Source."));
    checkFile(path);

    sqlite3* raw = nullptr;
    const int openRc =
        sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    DatabaseHandle db(raw);
    if (openRc != SQLITE_OK)
        cannotOpen(path,
                   raw ? QString::fromUtf8(sqlite3_errmsg(raw)) : QStringLiteral("out of memory."));
    sqlite3_extended_result_codes(raw, 1);
    // Like the engine this replaces, a time-out of 0 waits as long as it takes.
    const int timeout = ConnectionTimeout;
    sqlite3_busy_timeout(raw, timeout > 0 && timeout < INT_MAX / 1000 ? timeout * 1000 : INT_MAX);
    if (sqlite3_db_readonly(raw, "main") == 1)
        cannotOpen(path, QStringLiteral("the file is read-only; a search database must be "
                                        "writable."));

    auto failOpen = [&](int rc) {
        if (isBusy(rc))
            cannotOpen(path, lockedWhy(timeout));
        const int primary = rc & 0xff;
        if (primary == SQLITE_NOTADB)
            cannotOpen(path, QStringLiteral("the file is not a search database (not an SQLite "
                                            "database)."));
        if (primary == SQLITE_CORRUPT)
            cannotOpen(path, QStringLiteral("the file is damaged (%1).")
                                 .arg(QString::fromUtf8(sqlite3_errmsg(raw))));
        cannotOpen(path, QString::fromUtf8(sqlite3_errmsg(raw)) + u'.');
    };
    auto prepare = [&](const char* sql) {
        sqlite3_stmt* statement = nullptr;
        const int rc = sqlite3_prepare_v2(raw, sql, -1, &statement, nullptr);
        StatementHandle handle(statement);
        if (rc != SQLITE_OK)
            failOpen(rc);
        return handle;
    };
    auto run = [&](const char* sql) {
        StatementHandle statement = prepare(sql);
        int rc = SQLITE_ROW;
        while (rc == SQLITE_ROW)
            rc = sqlite3_step(statement.get());
        if (rc != SQLITE_DONE)
            failOpen(rc);
    };

    // Only a search database is ever written to: check the tables and their columns first.
    for (const TableShape& table : searchTables) {
        StatementHandle columns = prepare("SELECT name FROM pragma_table_info(?1)");
        sqlite3_bind_text(columns.get(), 1, table.name, -1, SQLITE_STATIC);
        QStringList present;
        int rc = SQLITE_ROW;
        while ((rc = sqlite3_step(columns.get())) == SQLITE_ROW)
            present << QString::fromUtf8(
                reinterpret_cast<const char*>(sqlite3_column_text(columns.get(), 0)));
        if (rc != SQLITE_DONE)
            failOpen(rc);
        if (present.isEmpty())
            cannotOpen(path, QStringLiteral("the file is an SQLite database but not a search "
                                            "database: it has no table \"%1\".")
                                 .arg(QLatin1StringView(table.name)));
        for (const char* column : table.columns)
            if (!present.contains(QLatin1StringView(column), Qt::CaseInsensitive))
                cannotOpen(path,
                           QStringLiteral("the file is an SQLite database but not a search "
                                          "database: table \"%1\" has no field \"%2\".")
                               .arg(QLatin1StringView(table.name), QLatin1StringView(column)));
    }
    // Taking the write lock and giving it back at once shows now, not at the first stored
    // row, that another program holds the file.
    run("BEGIN IMMEDIATE");
    run("ROLLBACK");

    run("PRAGMA journal_mode=WAL");
    run("PRAGMA synchronous=NORMAL");

    impl_->db = std::move(db);
    impl_->path = path;
    impl_->timeoutSeconds = timeout;
}

bool Connection::isOpen() const {
    return impl_->db != nullptr;
}

QString Connection::dataSource() const {
    return isOpen() ? impl_->path : QString();
}

} // namespace spindrel::store
