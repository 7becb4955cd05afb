#include "store/WalWriteBatch.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

namespace spindrel::store {

namespace {

constexpr const char* LayerName = "spindrel-wal-batch";
// The size of a WAL frame's header, which the engine writes before the frame's page.
constexpr int FrameHeaderSize = 24;
// A transaction larger than this goes to the journal in writes of about this size. The
// system's layer takes at most 128 KiB in one write.
constexpr std::size_t MostHeld = std::size_t(64) << 10;

// A file of the engine, opened through the system's layer; for a WAL journal, with the writes
// not yet handed on.
struct BatchedFile {
    sqlite3_file base; // first: the engine sees this struct as its file
    sqlite3_file* real = nullptr;
    bool journal = false;
    std::vector<unsigned char> held;
    sqlite3_int64 heldAt = 0;
    // The frame header written last marks a commit: its page ends the commit.
    bool commitPageNext = false;
    bool pageNext = false;
    sqlite3_int64 lastEnd = -1;    // where the last write ended
    sqlite3_int64 lastReadAt = -1; // where the last read began
    // Guards what the file holds: the shared memory's barrier flushes every journal's writes.
    std::mutex mutex;

    // Hands the held writes to the system. What it refuses stays held, from where it starts,
    // so that the next flush writes it again: the engine was told these bytes were written.
    int flush() {
        std::size_t done = 0;
        int rc = SQLITE_OK;
        while (done < held.size()) {
            const std::size_t part = std::min(MostHeld, held.size() - done);
            rc = real->pMethods->xWrite(real, held.data() + done, int(part),
                                        heldAt + sqlite3_int64(done));
            if (rc != SQLITE_OK)
                break;
            done += part;
        }
        held.erase(held.begin(), held.begin() + std::ptrdiff_t(done));
        heldAt += sqlite3_int64(done);
        return rc;
    }

    // A write of the journal that the engine is told failed ends its transaction: the engine
    // abandons every frame written since its last commit, and those are all that is held, as
    // a commit's last frame empties the hold. They are dropped, so that no later flush writes
    // a commit the engine reported as failed.
    int refused(int rc) {
        held.clear();
        return rc;
    }
};

BatchedFile& batched(sqlite3_file* file) {
    return *reinterpret_cast<BatchedFile*>(file);
}

// The journals open through the layer, for the barrier.
std::mutex journalsMutex;
std::vector<BatchedFile*> journals;

void addJournal(BatchedFile* file) {
    std::lock_guard lock(journalsMutex);
    journals.push_back(file);
}

void removeJournal(BatchedFile* file) {
    std::lock_guard lock(journalsMutex);
    std::erase(journals, file);
}

// Before the engine makes frames visible through the shared memory, every journal's writes are
// in the system's hands, whatever a commit's frames looked like. The barrier cannot answer a
// failure: what the system refuses stays held, and the journal's own next read, size, sync,
// commit or full hold writes it again and answers the engine if it fails again. No one needs
// it sooner: another connection sees a connection's frames only at their commit, whose last
// frame's write hands over everything held first.
void flushJournals() {
    std::lock_guard lock(journalsMutex);
    for (BatchedFile* file : journals) {
        std::lock_guard fileLock(file->mutex);
        file->flush();
    }
}

// What the real file answers, once the writes held have gone to it: a read, size or sync of
// the journal must see every byte written before it.
template <typename Call> int afterFlush(sqlite3_file* file, Call call) {
    BatchedFile& f = batched(file);
    std::unique_lock lock(f.mutex);
    if (const int rc = f.flush(); rc != SQLITE_OK)
        return rc;
    return call(f.real);
}

int fileClose(sqlite3_file* file) {
    BatchedFile& f = batched(file);
    if (f.journal)
        removeJournal(&f);
    const int flushed = f.flush();
    const int closed = f.real->pMethods->xClose(f.real);
    f.~BatchedFile();
    return flushed != SQLITE_OK ? flushed : closed;
}

int fileRead(sqlite3_file* file, void* into, int amount, sqlite3_int64 offset) {
    return afterFlush(file, [&](sqlite3_file* real) {
        batched(file).lastReadAt = offset;
        return real->pMethods->xRead(real, into, amount, offset);
    });
}

int fileWrite(sqlite3_file* file, const void* from, int amount, sqlite3_int64 offset) {
    BatchedFile& f = batched(file);
    if (!f.journal)
        return f.real->pMethods->xWrite(f.real, from, amount, offset);
    std::lock_guard lock(f.mutex);
    // A write elsewhere than after the last one (a frame header written again) is no frame's
    // page.
    if (offset != f.lastEnd)
        f.pageNext = f.commitPageNext = false;
    f.lastEnd = offset + amount;
    if (!f.held.empty() && offset != f.heldAt + sqlite3_int64(f.held.size()))
        if (const int rc = f.flush(); rc != SQLITE_OK)
            return f.refused(rc);
    if (f.held.empty())
        f.heldAt = offset;
    const auto* bytes = static_cast<const unsigned char*>(from);
    try {
        f.held.insert(f.held.end(), bytes, bytes + amount);
    } catch (const std::bad_alloc&) {
        // What is held goes first, then this write, unheld.
        if (const int rc = f.flush(); rc != SQLITE_OK)
            return f.refused(rc);
        return f.real->pMethods->xWrite(f.real, from, amount, offset);
    }
    bool endsCommit = false;
    if (f.pageNext) {
        endsCommit = f.commitPageNext;
        f.pageNext = f.commitPageNext = false;
    } else if (amount == FrameHeaderSize) {
        // Bytes 4 to 7 of a frame header: the database's size in pages after a commit, and 0
        // in the other frames.
        const bool commitHeader = bytes[4] != 0 || bytes[5] != 0 || bytes[6] != 0 || bytes[7] != 0;
        // A commit's frame header written again where its frame was just read: the checksums
        // rewritten after a commit's last frame when the commit changed pages it had written to
        // the journal before. Nothing else of the commit follows, so it is handed on now, where
        // a failure still aborts the commit, not at the barrier after it, where none can.
        endsCommit = commitHeader && offset == f.lastReadAt;
        f.pageNext = !endsCommit;
        f.commitPageNext = commitHeader && !endsCommit;
    }
    if (endsCommit || f.held.size() >= MostHeld)
        if (const int rc = f.flush(); rc != SQLITE_OK)
            return f.refused(rc);
    return SQLITE_OK;
}

int fileTruncate(sqlite3_file* file, sqlite3_int64 size) {
    return afterFlush(file,
                      [&](sqlite3_file* real) { return real->pMethods->xTruncate(real, size); });
}

int fileSync(sqlite3_file* file, int flags) {
    return afterFlush(file, [&](sqlite3_file* real) { return real->pMethods->xSync(real, flags); });
}

int fileSize(sqlite3_file* file, sqlite3_int64* size) {
    return afterFlush(file,
                      [&](sqlite3_file* real) { return real->pMethods->xFileSize(real, size); });
}

int fileLock(sqlite3_file* file, int level) {
    BatchedFile& f = batched(file);
    return f.real->pMethods->xLock(f.real, level);
}

int fileUnlock(sqlite3_file* file, int level) {
    BatchedFile& f = batched(file);
    return f.real->pMethods->xUnlock(f.real, level);
}

int fileCheckReservedLock(sqlite3_file* file, int* out) {
    BatchedFile& f = batched(file);
    return f.real->pMethods->xCheckReservedLock(f.real, out);
}

int fileControl(sqlite3_file* file, int op, void* arg) {
    return afterFlush(
        file, [&](sqlite3_file* real) { return real->pMethods->xFileControl(real, op, arg); });
}

int fileSectorSize(sqlite3_file* file) {
    BatchedFile& f = batched(file);
    return f.real->pMethods->xSectorSize(f.real);
}

int fileDeviceCharacteristics(sqlite3_file* file) {
    BatchedFile& f = batched(file);
    return f.real->pMethods->xDeviceCharacteristics(f.real);
}

int fileShmMap(sqlite3_file* file, int region, int size, int extend, void volatile** out) {
    BatchedFile& f = batched(file);
    return f.real->pMethods->xShmMap(f.real, region, size, extend, out);
}

int fileShmLock(sqlite3_file* file, int offset, int n, int flags) {
    BatchedFile& f = batched(file);
    return f.real->pMethods->xShmLock(f.real, offset, n, flags);
}

void fileShmBarrier(sqlite3_file* file) {
    BatchedFile& f = batched(file);
    flushJournals();
    f.real->pMethods->xShmBarrier(f.real);
}

int fileShmUnmap(sqlite3_file* file, int deleteFlag) {
    BatchedFile& f = batched(file);
    return f.real->pMethods->xShmUnmap(f.real, deleteFlag);
}

int fileFetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** out) {
    return afterFlush(file, [&](sqlite3_file* real) {
        return real->pMethods->xFetch(real, offset, amount, out);
    });
}

int fileUnfetch(sqlite3_file* file, sqlite3_int64 offset, void* page) {
    BatchedFile& f = batched(file);
    return f.real->pMethods->xUnfetch(f.real, offset, page);
}

// The methods of a file, for a system file whose methods are of version 3 (shared memory and
// memory-mapped reads); older ones are refused at the open.
const sqlite3_io_methods FileMethods = {
    3,
    fileClose,
    fileRead,
    fileWrite,
    fileTruncate,
    fileSync,
    fileSize,
    fileLock,
    fileUnlock,
    fileCheckReservedLock,
    fileControl,
    fileSectorSize,
    fileDeviceCharacteristics,
    fileShmMap,
    fileShmLock,
    fileShmBarrier,
    fileShmUnmap,
    fileFetch,
    fileUnfetch,
};

constexpr int roundedUp(std::size_t size) {
    return int((size + 7) / 8 * 8);
}

int layerOpen(sqlite3_vfs* layer, sqlite3_filename name, sqlite3_file* file, int flags,
              int* outFlags) {
    sqlite3_vfs* system = static_cast<sqlite3_vfs*>(layer->pAppData);
    auto* f = new (file) BatchedFile;
    f->base.pMethods = nullptr;
    f->real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) +
                                              roundedUp(sizeof(BatchedFile)));
    f->journal = (flags & SQLITE_OPEN_WAL) != 0;
    const int rc = system->xOpen(system, name, f->real, flags, outFlags);
    if (f->real->pMethods == nullptr) {
        f->~BatchedFile();
        return rc != SQLITE_OK ? rc : SQLITE_CANTOPEN;
    }
    if (rc != SQLITE_OK || f->real->pMethods->iVersion < 3) {
        f->real->pMethods->xClose(f->real);
        f->~BatchedFile();
        return rc != SQLITE_OK ? rc : SQLITE_CANTOPEN;
    }
    f->base.pMethods = &FileMethods;
    if (f->journal)
        addJournal(f);
    return SQLITE_OK;
}

int layerDelete(sqlite3_vfs* layer, const char* name, int syncDir) {
    sqlite3_vfs* system = static_cast<sqlite3_vfs*>(layer->pAppData);
    return system->xDelete(system, name, syncDir);
}

int layerAccess(sqlite3_vfs* layer, const char* name, int flags, int* out) {
    sqlite3_vfs* system = static_cast<sqlite3_vfs*>(layer->pAppData);
    return system->xAccess(system, name, flags, out);
}

int layerFullPathname(sqlite3_vfs* layer, const char* name, int size, char* out) {
    sqlite3_vfs* system = static_cast<sqlite3_vfs*>(layer->pAppData);
    return system->xFullPathname(system, name, size, out);
}

void* layerDlOpen(sqlite3_vfs* layer, const char* name) {
    sqlite3_vfs* system = static_cast<sqlite3_vfs*>(layer->pAppData);
    return system->xDlOpen(system, name);
}

void layerDlError(sqlite3_vfs* layer, int size, char* out) {
    sqlite3_vfs* system = static_cast<sqlite3_vfs*>(layer->pAppData);
    system->xDlError(system, size, out);
}

void (*layerDlSym(sqlite3_vfs* layer, void* handle, const char* symbol))(void) {
    sqlite3_vfs* system = static_cast<sqlite3_vfs*>(layer->pAppData);
    return system->xDlSym(system, handle, symbol);
}

void layerDlClose(sqlite3_vfs* layer, void* handle) {
    sqlite3_vfs* system = static_cast<sqlite3_vfs*>(layer->pAppData);
    system->xDlClose(system, handle);
}

int layerRandomness(sqlite3_vfs* layer, int size, char* out) {
    sqlite3_vfs* system = static_cast<sqlite3_vfs*>(layer->pAppData);
    return system->xRandomness(system, size, out);
}

int layerSleep(sqlite3_vfs* layer, int microseconds) {
    sqlite3_vfs* system = static_cast<sqlite3_vfs*>(layer->pAppData);
    return system->xSleep(system, microseconds);
}

int layerCurrentTime(sqlite3_vfs* layer, double* out) {
    sqlite3_vfs* system = static_cast<sqlite3_vfs*>(layer->pAppData);
    return system->xCurrentTime(system, out);
}

int layerGetLastError(sqlite3_vfs* layer, int size, char* out) {
    sqlite3_vfs* system = static_cast<sqlite3_vfs*>(layer->pAppData);
    return system->xGetLastError(system, size, out);
}

int layerCurrentTimeInt64(sqlite3_vfs* layer, sqlite3_int64* out) {
    sqlite3_vfs* system = static_cast<sqlite3_vfs*>(layer->pAppData);
    return system->xCurrentTimeInt64(system, out);
}

sqlite3_vfs Layer{};

void registerLayer() {
    sqlite3_vfs* system = sqlite3_vfs_find(nullptr);
    if (system == nullptr || system->iVersion < 2)
        return;
    Layer.iVersion = 2;
    Layer.szOsFile = roundedUp(sizeof(BatchedFile)) + system->szOsFile;
    Layer.mxPathname = system->mxPathname;
    Layer.zName = LayerName;
    Layer.pAppData = system;
    Layer.xOpen = layerOpen;
    Layer.xDelete = layerDelete;
    Layer.xAccess = layerAccess;
    Layer.xFullPathname = layerFullPathname;
    Layer.xDlOpen = layerDlOpen;
    Layer.xDlError = layerDlError;
    Layer.xDlSym = layerDlSym;
    Layer.xDlClose = layerDlClose;
    Layer.xRandomness = layerRandomness;
    Layer.xSleep = layerSleep;
    Layer.xCurrentTime = layerCurrentTime;
    Layer.xGetLastError = layerGetLastError;
    Layer.xCurrentTimeInt64 = layerCurrentTimeInt64;
    if (sqlite3_vfs_register(&Layer, 0) != SQLITE_OK)
        Layer.zName = nullptr;
}

} // namespace

const char* WalWriteBatchLayer() {
    static std::once_flag once;
    std::call_once(once, registerLayer);
    return Layer.zName;
}

} // namespace spindrel::store
