/*
 * Keeps two views of each database, log and rollback journal: the real file, which SQLite goes on
 * reading and writing through the system's VFS, and an in-memory `Disk` with what would survive a
 * power cut. A write or truncation goes to the real file and is queued on its `Disk`, and a sync
 * folds the queue into the durable bytes. Before each of these three operations `powerFor()` is
 * asked; at the chosen count it snapshots every `Disk` and refuses from then on.
 * `writeAfterTheCut()` then lays the snapshot out as files for a restart, so it has to come after
 * the cut.
 */
#include "power_cut_vfs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstring>
#include <sqlite3.h>
#include <vector>

struct PowerCutVfs::Disk
{
    // One queued change: either bytes to place at an offset or, when `truncateTo` is set, a new
    // file length, in which case the other two fields are ignored.
    struct Pending
    {
        sqlite3_int64 offset = 0;
        std::string bytes;
        // A truncation when not negative.
        sqlite3_int64 truncateTo = -1;
    };

    // What a restart finds if the unsynced writes are lost.
    std::string durable;
    // Kept in the order issued, since a truncation followed by a write gives a different file than
    // the reverse.
    std::vector<Pending> pending;
    // Set once the file's first contents were read in.
    bool known = false;

    // Replays the queue onto the durable bytes. With 4096 bytes durable, a 4096-byte write at
    // offset 8192 first grows the string to 12288, leaving zeros from 4096 to 8191, and then fills
    // the last 4096.
    void sync()
    {
        for (const Pending &change : pending) {
            if (change.truncateTo >= 0) {
                durable.resize(static_cast<std::size_t>(change.truncateTo));
                continue;
            }
            const auto end = static_cast<std::size_t>(change.offset) + change.bytes.size();
            // `replace` throws when its position lies past the end of the string, so the growth
            // must come first.
            if (durable.size() < end) {
                durable.resize(end, '\0');
            }
            durable.replace(static_cast<std::size_t>(change.offset), change.bytes.size(), change.bytes);
        }
        pending.clear();
    }
};

namespace {

// Lives in raw memory that SQLite allocates, `szOsFile` bytes long, so no constructor runs and
// `cutOpen` has to set each field itself.
struct CutFile
{
    // Must stay the first member: SQLite hands back a `sqlite3_file *`, and the casts to `CutFile
    // *` rely on both having the same address.
    sqlite3_file base;
    PowerCutVfs *owner;
    // Null for the files a power cut does not concern (temporary files).
    PowerCutVfs::Disk *disk;
    sqlite3_file *real;
};

// The system VFS's own file object follows `CutFile` in the same allocation, and rounding up to a
// multiple of 8 keeps it aligned: a size of 32 stays 32, while 36 would become 40.
constexpr int realFileOffset = static_cast<int>((sizeof(CutFile) + 7) / 8 * 8);

PowerCutVfs &ownerOf(sqlite3_vfs *vfs)
{
    return *static_cast<PowerCutVfs *>(vfs->pAppData);
}

sqlite3_file *realOf(sqlite3_file *file)
{
    return reinterpret_cast<CutFile *>(file)->real;
}

// Closing does not sync. The `Disk` belongs to the `PowerCutVfs`, so its queued writes outlive the
// handle and are met again when the path is reopened.
int cutClose(sqlite3_file *file)
{
    return realOf(file)->pMethods->xClose(realOf(file));
}

// Reads come from the real file and so see writes not yet synced, as a running system would; they
// are not counted and go on working after the cut.
int cutRead(sqlite3_file *file, void *buffer, int amount, sqlite3_int64 offset)
{
    return realOf(file)->pMethods->xRead(realOf(file), buffer, amount, offset);
}

// The power is asked first, so the write on which it goes reaches neither the real file nor the
// queue. A write the real file refuses is counted but not queued.
int cutWrite(sqlite3_file *file, const void *buffer, int amount, sqlite3_int64 offset)
{
    auto *cut = reinterpret_cast<CutFile *>(file);
    if (cut->disk != nullptr && !cut->owner->powerFor()) {
        return SQLITE_IOERR_WRITE;
    }
    const int result = cut->real->pMethods->xWrite(cut->real, buffer, amount, offset);
    if (result == SQLITE_OK && cut->disk != nullptr) {
        // The bytes are copied because SQLite may reuse its buffer once this call returns.
        cut->disk->pending.push_back(
            {offset, std::string(static_cast<const char *>(buffer), static_cast<std::size_t>(amount)), -1});
    }
    return result;
}

// Queued like a write, so a shortened file comes back at its old length if the power goes before
// the next sync.
int cutTruncate(sqlite3_file *file, sqlite3_int64 size)
{
    auto *cut = reinterpret_cast<CutFile *>(file);
    if (cut->disk != nullptr && !cut->owner->powerFor()) {
        return SQLITE_IOERR_TRUNCATE;
    }
    const int result = cut->real->pMethods->xTruncate(cut->real, size);
    if (result == SQLITE_OK && cut->disk != nullptr) {
        cut->disk->pending.push_back({0, {}, size});
    }
    return result;
}

// The sync on which the power goes leaves the queue unapplied, so whether those writes survive
// depends on the `UnsyncedWrites` chosen.
int cutSync(sqlite3_file *file, int flags)
{
    auto *cut = reinterpret_cast<CutFile *>(file);
    if (cut->disk == nullptr) {
        return cut->real->pMethods->xSync(cut->real, flags);
    }
    if (!cut->owner->powerFor()) {
        return SQLITE_IOERR_FSYNC;
    }
    cut->disk->sync();
    return SQLITE_OK;
}

int cutFileSize(sqlite3_file *file, sqlite3_int64 *size)
{
    return realOf(file)->pMethods->xFileSize(realOf(file), size);
}

// Locks are taken on the real file, so several connections to one database still exclude each
// other.
int cutLock(sqlite3_file *file, int level)
{
    return realOf(file)->pMethods->xLock(realOf(file), level);
}

int cutUnlock(sqlite3_file *file, int level)
{
    return realOf(file)->pMethods->xUnlock(realOf(file), level);
}

int cutCheckReservedLock(sqlite3_file *file, int *reserved)
{
    return realOf(file)->pMethods->xCheckReservedLock(realOf(file), reserved);
}

int cutFileControl(sqlite3_file *file, int operation, void *argument)
{
    return realOf(file)->pMethods->xFileControl(realOf(file), operation, argument);
}

int cutSectorSize(sqlite3_file *file)
{
    return realOf(file)->pMethods->xSectorSize(realOf(file));
}

// Promises that would let SQLite leave out a sync are withdrawn: the model keeps nothing unsynced.
int cutDeviceCharacteristics(sqlite3_file *file)
{
    const int real = realOf(file)->pMethods->xDeviceCharacteristics(realOf(file));
    return real & ~(SQLITE_IOCAP_SEQUENTIAL | SQLITE_IOCAP_SAFE_APPEND | SQLITE_IOCAP_ATOMIC);
}

// The shared-memory index is passed straight through: its changes are neither counted nor part of
// the snapshot, and SQLite rebuilds it from the log at a restart.
int cutShmMap(sqlite3_file *file, int region, int size, int extend, void volatile **memory)
{
    return realOf(file)->pMethods->xShmMap(realOf(file), region, size, extend, memory);
}

int cutShmLock(sqlite3_file *file, int offset, int count, int flags)
{
    return realOf(file)->pMethods->xShmLock(realOf(file), offset, count, flags);
}

void cutShmBarrier(sqlite3_file *file)
{
    realOf(file)->pMethods->xShmBarrier(realOf(file));
}

int cutShmUnmap(sqlite3_file *file, int deleteFlag)
{
    return realOf(file)->pMethods->xShmUnmap(realOf(file), deleteFlag);
}

// Version 2: no memory-mapped reads, so every page goes through xRead and xWrite.
const sqlite3_io_methods cutMethods{2,
                                    cutClose,
                                    cutRead,
                                    cutWrite,
                                    cutTruncate,
                                    cutSync,
                                    cutFileSize,
                                    cutLock,
                                    cutUnlock,
                                    cutCheckReservedLock,
                                    cutFileControl,
                                    cutSectorSize,
                                    cutDeviceCharacteristics,
                                    cutShmMap,
                                    cutShmLock,
                                    cutShmBarrier,
                                    cutShmUnmap,
                                    nullptr,
                                    nullptr};

std::string contentsOf(sqlite3_file *real)
{
    sqlite3_int64 size = 0;
    real->pMethods->xFileSize(real, &size);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    if (size > 0) {
        real->pMethods->xRead(real, bytes.data(), static_cast<int>(size), 0);
    }
    return bytes;
}

int cutOpen(sqlite3_vfs *vfs, const char *name, sqlite3_file *file, int flags, int *outFlags)
{
    PowerCutVfs &owner = ownerOf(vfs);
    auto *cut = reinterpret_cast<CutFile *>(file);
    cut->owner = &owner;
    cut->disk = nullptr;
    cut->real = reinterpret_cast<sqlite3_file *>(reinterpret_cast<char *>(file) + realFileOffset);
    // Cleared so that, after a failed open, a non-null value can only come from the system's VFS.
    cut->real->pMethods = nullptr;
    file->pMethods = nullptr;
    const int result = owner.real()->xOpen(owner.real(), name, cut->real, flags, outFlags);
    if (result != SQLITE_OK) {
        // A VFS may set its methods even when the open fails, and the file must then be closed.
        // SQLite will not do it, because the outer `pMethods` is still null.
        if (cut->real->pMethods != nullptr) {
            cut->real->pMethods->xClose(cut->real);
        }
        return result;
    }
    // Other files, such as temporary ones, keep a null `disk`: their writes are not counted and do
    // not fail at the cut.
    if (name != nullptr
        && (flags & (SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_WAL | SQLITE_OPEN_MAIN_JOURNAL)) != 0) {
        owner.noteOpened(flags);
        cut->disk = &owner.diskOf(name);
        // Read once per path: on a later open the real file may hold unsynced writes, which would
        // wrongly pass for durable.
        if (!cut->disk->known) {
            // What was there before the file was first opened counts as on disk.
            cut->disk->durable = contentsOf(cut->real);
            cut->disk->known = true;
        }
    }
    file->pMethods = &cutMethods;
    return SQLITE_OK;
}

// A deletion is not an operation of its own, so no cut falls on it, but it is refused once the
// power is gone.
int cutDelete(sqlite3_vfs *vfs, const char *name, int syncDirectory)
{
    PowerCutVfs &owner = ownerOf(vfs);
    if (owner.isCut()) {
        return SQLITE_IOERR_DELETE;
    }
    const int result = owner.real()->xDelete(owner.real(), name, syncDirectory);
    if (result == SQLITE_OK) {
        owner.forget(name);
    }
    return result;
}

int cutAccess(sqlite3_vfs *vfs, const char *name, int flags, int *result)
{
    return ownerOf(vfs).real()->xAccess(ownerOf(vfs).real(), name, flags, result);
}

int cutFullPathname(sqlite3_vfs *vfs, const char *name, int size, char *out)
{
    return ownerOf(vfs).real()->xFullPathname(ownerOf(vfs).real(), name, size, out);
}

void *cutDlOpen(sqlite3_vfs *vfs, const char *name)
{
    return ownerOf(vfs).real()->xDlOpen(ownerOf(vfs).real(), name);
}

void cutDlError(sqlite3_vfs *vfs, int size, char *message)
{
    ownerOf(vfs).real()->xDlError(ownerOf(vfs).real(), size, message);
}

void (*cutDlSym(sqlite3_vfs *vfs, void *handle, const char *symbol))(void)
{
    return ownerOf(vfs).real()->xDlSym(ownerOf(vfs).real(), handle, symbol);
}

void cutDlClose(sqlite3_vfs *vfs, void *handle)
{
    ownerOf(vfs).real()->xDlClose(ownerOf(vfs).real(), handle);
}

int cutRandomness(sqlite3_vfs *vfs, int size, char *out)
{
    return ownerOf(vfs).real()->xRandomness(ownerOf(vfs).real(), size, out);
}

int cutSleep(sqlite3_vfs *vfs, int microseconds)
{
    return ownerOf(vfs).real()->xSleep(ownerOf(vfs).real(), microseconds);
}

int cutCurrentTime(sqlite3_vfs *vfs, double *now)
{
    return ownerOf(vfs).real()->xCurrentTime(ownerOf(vfs).real(), now);
}

int cutGetLastError(sqlite3_vfs *vfs, int size, char *message)
{
    return ownerOf(vfs).real()->xGetLastError(ownerOf(vfs).real(), size, message);
}

int cutCurrentTimeInt64(sqlite3_vfs *vfs, sqlite3_int64 *now)
{
    return ownerOf(vfs).real()->xCurrentTimeInt64(ownerOf(vfs).real(), now);
}

} // namespace

PowerCutVfs::PowerCutVfs()
    : _vfs(std::make_unique<sqlite3_vfs>())
    , _real(sqlite3_vfs_find("unix"))
{
    *_vfs = sqlite3_vfs{2,
                        realFileOffset + _real->szOsFile,
                        _real->mxPathname,
                        nullptr,
                        "power-cut",
                        this,
                        cutOpen,
                        cutDelete,
                        cutAccess,
                        cutFullPathname,
                        cutDlOpen,
                        cutDlError,
                        cutDlSym,
                        cutDlClose,
                        cutRandomness,
                        cutSleep,
                        cutCurrentTime,
                        cutGetLastError,
                        cutCurrentTimeInt64,
                        nullptr,
                        nullptr,
                        nullptr};
    // SQLite keeps this pointer instead of copying the struct, hence the heap allocation; the 1
    // makes it the default VFS.
    sqlite3_vfs_register(_vfs.get(), 1);
}

// Connections opened through this VFS must be closed before this runs, since their files point to
// this object and its disks.
PowerCutVfs::~PowerCutVfs()
{
    sqlite3_vfs_unregister(_vfs.get());
}

// Each `Disk` is allocated separately, so the pointers held by open files stay valid as paths are
// added.
PowerCutVfs::Disk &PowerCutVfs::diskOf(const std::string &path)
{
    std::unique_ptr<Disk> &disk = _disks[path];
    if (!disk) {
        disk = std::make_unique<Disk>();
    }
    return *disk;
}

// The entry stays, still marked known, so a file created again at this path starts empty. If the
// cut comes first, the restart folder gets an empty file under that name.
void PowerCutVfs::forget(const std::string &path)
{
    const auto found = _disks.find(path);
    if (found != _disks.end()) {
        // An open file keeps its disk: only a file nobody holds is deleted.
        found->second->durable.clear();
        found->second->pending.clear();
    }
}

// With 10 operations seen, `cutAfter(1)` sets `_cutAt` to 11; the next call counts to 11, takes
// the snapshot and returns false. The refused operation is counted, later ones are not. The
// initial `_cutAt` of -1 never matches, so without `cutAfter` the power stays on.
bool PowerCutVfs::powerFor()
{
    if (_cut) {
        return false;
    }
    ++_operations;
    if (_operations != _cutAt) {
        return true;
    }
    _cut = true;
    for (const auto &[path, disk] : _disks) {
        // A copy, so that replaying the queue for the snapshot leaves the live `Disk` as it was.
        Disk atTheCut = *disk;
        if (_unsynced == UnsyncedWrites::written) {
            atTheCut.sync();
        }
        _afterTheCut[path] = atTheCut.durable;
    }
    return false;
}

void PowerCutVfs::noteOpened(int flags)
{
    _openedMainDatabase = _openedMainDatabase || (flags & SQLITE_OPEN_MAIN_DB) != 0;
    _openedLog = _openedLog || (flags & SQLITE_OPEN_WAL) != 0;
    _openedJournal = _openedJournal || (flags & SQLITE_OPEN_MAIN_JOURNAL) != 0;
}

// Without a cut the snapshot is empty and only the folder is made. Directories are dropped from
// the paths, so the database and its log land side by side, where SQLite looks for them.
void PowerCutVfs::writeAfterTheCut(const QString &folder) const
{
    QDir().mkpath(folder);
    for (const auto &[path, bytes] : _afterTheCut) {
        QFile file(QDir(folder).filePath(QFileInfo(QString::fromStdString(path)).fileName()));
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            file.write(bytes.data(), static_cast<qint64>(bytes.size()));
        }
    }
}
