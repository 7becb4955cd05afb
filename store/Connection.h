#pragma once

#include <QString>

#include <memory>

namespace spindrel::store {

class Recordset;

// A connection to one search database file. Set ConnectionString, ConnectionTimeout and
// CursorLocation, then Open. Opening never creates a file: a missing file, a file that is not
// SQLite, or an SQLite file without the search tables fails with a Failure that says why, and
// leaves the file as it was. ConnectionTimeout (seconds) bounds the wait for a file that
// another program holds locked. Releasing the last reference closes the connection.
class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    QString ConnectionString;
    int ConnectionTimeout = 15;
    int CursorLocation = 2;

    // An empty connectionString uses the ConnectionString property. No password is ever used.
    void Open(const QString& connectionString = {}, const QString& userID = {},
              const QString& password = {}, int options = -1);

    bool isOpen() const;
    // The file named by the connection string's "Data Source", once open.
    QString dataSource() const;

    struct Impl;
    Impl& impl() const { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace spindrel::store
