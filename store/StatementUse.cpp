/*
 * Binds, steps and reads the prepared statements that the store's functions borrow from a
 * connection.
 */
#include "store/StatementUse.h"

namespace spindrel::store {

ResetOnExit::~ResetOnExit() {
    // The code returned here would only repeat an error of the last step.
    sqlite3_reset(statement);
    // A reset alone keeps the bindings, and the next user may rely on an unbound parameter being
    // NULL.
    sqlite3_clear_bindings(statement);
}

void BindText(sqlite3_stmt* statement, int index, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    sqlite3_bind_text64(statement, index, utf8.constData(), sqlite3_uint64(utf8.size()),
                        SQLITE_TRANSIENT, SQLITE_UTF8);
}

QString ColumnText(sqlite3_stmt* statement, int index) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, index));
    // Text is fetched before its length, so the bytes counted are those of the UTF-8 form.
    return text ? QString::fromUtf8(text, sqlite3_column_bytes(statement, index)) : QString();
}

void StepDone(Connection::Impl& d, sqlite3_stmt* statement, const QString& doing) {
    const int rc = sqlite3_step(statement);
    if (rc != SQLITE_DONE)
        d.fail(rc, doing);
}

Connection::Impl& OpenImpl(Connection& connection) {
    if (!connection.isOpen())
        throw Failure(ObjectClosedCode, QStringLiteral("The connection is not open."));
    return connection.impl();
}

} // namespace spindrel::store
