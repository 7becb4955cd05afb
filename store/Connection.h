#pragma once

#include <QString>

#include <memory>

namespace spindrel::store {

class Recordset;

// What a connection does with its file.
enum class OpenMode {
    // Reads and writes; waits for another program's writes as for a locked file.
    Write,
    // Reads only: never takes the write lock, never waits for a writer, never changes the file,
    // and opens a read-only file or a file in a folder that allows no new files. Every write
    // fails.
    Read,
    // Writes as Write does, and takes the search for itself for as long as the connection is
    // open: a second Run of the same file, from this program or another, is refused at once.
    Run,
};

// A connection to one search database file. Set ConnectionTimeout and Mode, then Open the file
// by its path. Opening never creates a file: a missing or empty file, a
// file that is not SQLite, an SQLite file without the search tables, for a writer a read-only
// file or one that another program keeps locked for longer than ConnectionTimeout (seconds; it
// bounds every later wait for the file too), and for a run a search that another run holds,
// fail with a Failure whose description names the file and says why, and the file is left as
// it was. While it waits for a locked file, the program's timers and repaints go on (clicks
// wait until the wait is over). Releasing the last reference closes the connection.
class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    int ConnectionTimeout = 15;
    OpenMode Mode = OpenMode::Write;

    void Open(const QString& path);

    // Groups writes so that they become durable together: BeginTrans takes the file's write
    // lock (waiting as Open does), CommitTrans stores everything written since at once. A kill
    // or a failure before CommitTrans returns leaves the file as it was at BeginTrans; so does
    // RollbackTrans, and releasing the connection. While a transaction is open, a write that
    // finds it gone (the engine gives one up on some disk failures) fails instead of being
    // stored on its own.
    void BeginTrans();
    void CommitTrans();
    void RollbackTrans();

    // Makes the index that leads a walk over the links to the next unvisited one, where the
    // file lacks it (searches made before it existed). Without it a walk reads the same rows,
    // only more slowly. Fails as a write does.
    void IndexWalk();

    bool isOpen() const;
    // The path of the open file; empty when none is open.
    QString path() const;

    struct Impl;
    Impl& impl() const { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace spindrel::store
