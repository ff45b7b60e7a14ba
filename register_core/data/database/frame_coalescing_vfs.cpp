#include "frame_coalescing_vfs.h"

#include <algorithm>
#include <cstring>
#include <sqlite3.h>
#include <stdexcept>

namespace {

// SQLite writes every log frame as a 24-byte header followed by the page; the log itself starts
// with a 32-byte header.
constexpr int frameHeaderSize = 24;
constexpr sqlite3_int64 logHeaderSize = 32;
// At most this much is handed on in one write: the default VFS writes no more than 128 KiB at a
// time, and a larger transaction (or one spilling its cache) goes out in several writes. The
// largest frame (a 64 KiB page and its header) still fits.
constexpr sqlite3_int64 gatherLimit = 96 * 1024;

// A log file opened through the default VFS, with the bytes of its frames gathered until the
// commit frame. `real` follows this struct in the memory SQLite allocates for the file.
struct LogFile
{
    sqlite3_file base;
    sqlite3_file *real;
    unsigned char *gathered;
    sqlite3_int64 gatheredSize;
    sqlite3_int64 gatheredCapacity;
    sqlite3_int64 gatheredOffset;
    bool lastWasFrameHeader;
    bool inCommitFrame;
    bool gatheredCommit;
};

// SQLite's allocations are 8-byte aligned; so must be the real file placed after LogFile.
static_assert(sizeof(LogFile) % 8 == 0, "the real file placed after LogFile must stay aligned");

sqlite3_vfs *defaultVfs = nullptr;

LogFile *logFile(sqlite3_file *file)
{
    return reinterpret_cast<LogFile *>(file);
}

const sqlite3_io_methods &realMethods(LogFile *file)
{
    return *file->real->pMethods;
}

// Hands what was gathered to the system. When that fails the error goes to SQLite, and:
// - gathered frames of a commit are dropped: the write of the commit frame is the one that fails,
//   the commit fails with it, and its frames must never reach the file later, where a recovery
//   after a crash would take them for a commit;
// - other frames (a large transaction spilling its cache) stay gathered and the next operation
//   tries again, so that none is lost where SQLite ignores an error (a hint, a lock release).
int handOn(LogFile *file)
{
    if (file->gatheredSize == 0) {
        return SQLITE_OK;
    }
    const int rc = realMethods(file).xWrite(file->real, file->gathered, static_cast<int>(file->gatheredSize),
                                            file->gatheredOffset);
    if (rc == SQLITE_OK || file->gatheredCommit) {
        file->gatheredSize = 0;
        file->gatheredCommit = false;
    }
    return rc;
}

bool gather(LogFile *file, const void *data, int amount, sqlite3_int64 offset)
{
    const sqlite3_int64 needed = file->gatheredSize + amount;
    if (needed > file->gatheredCapacity) {
        const sqlite3_int64 capacity = std::max(needed, 2 * file->gatheredCapacity);
        auto *grown = static_cast<unsigned char *>(
            sqlite3_realloc64(file->gathered, static_cast<sqlite3_uint64>(capacity)));
        if (!grown) {
            return false;
        }
        file->gathered = grown;
        file->gatheredCapacity = capacity;
    }
    if (file->gatheredSize == 0) {
        file->gatheredOffset = offset;
    }
    std::memcpy(file->gathered + file->gatheredSize, data, static_cast<size_t>(amount));
    file->gatheredSize = needed;
    return true;
}

bool isCommitFrameHeader(const void *header)
{
    // Bytes 4 to 7 hold the database size after the commit, and are zero on every other frame.
    const auto *bytes = static_cast<const unsigned char *>(header);
    return (bytes[4] | bytes[5] | bytes[6] | bytes[7]) != 0;
}

int writeThrough(LogFile *file, const void *data, int amount, sqlite3_int64 offset)
{
    if (const int rc = handOn(file); rc != SQLITE_OK) {
        return rc;
    }
    return realMethods(file).xWrite(file->real, data, amount, offset);
}

int logWrite(sqlite3_file *handle, const void *data, int amount, sqlite3_int64 offset)
{
    LogFile *file = logFile(handle);
    const bool frameHeader = amount == frameHeaderSize && offset >= logHeaderSize;
    const bool framePage = file->lastWasFrameHeader && !frameHeader;
    file->lastWasFrameHeader = false;
    // Any other write (the log header, a page rewritten in place) goes out as it comes, after
    // what came before it.
    if ((!frameHeader && !framePage) || amount > gatherLimit) {
        return writeThrough(file, data, amount, offset);
    }
    const bool follows = offset == file->gatheredOffset + file->gatheredSize;
    if (file->gatheredSize > 0 && (!follows || file->gatheredSize + amount > gatherLimit)) {
        if (const int rc = handOn(file); rc != SQLITE_OK) {
            return rc;
        }
    }
    if (!gather(file, data, amount, offset)) {
        return writeThrough(file, data, amount, offset);
    }
    if (frameHeader) {
        file->lastWasFrameHeader = true;
        file->inCommitFrame = isCommitFrameHeader(data);
        file->gatheredCommit = file->gatheredCommit || file->inCommitFrame;
        return SQLITE_OK;
    }
    // The commit frame is complete: the transaction reaches the file before the commit returns,
    // and a failure fails the commit.
    return file->inCommitFrame ? handOn(file) : SQLITE_OK;
}

// Every other operation first hands on what was gathered, so that it sees the file exactly as
// without gathering.
template <auto method, typename... Arguments> int handOnThen(sqlite3_file *handle, Arguments... arguments)
{
    LogFile *file = logFile(handle);
    file->lastWasFrameHeader = false;
    if (const int rc = handOn(file); rc != SQLITE_OK) {
        return rc;
    }
    return (realMethods(file).*method)(file->real, arguments...);
}

template <auto method, typename... Arguments> int passOn(sqlite3_file *handle, Arguments... arguments)
{
    LogFile *file = logFile(handle);
    return (realMethods(file).*method)(file->real, arguments...);
}

int logClose(sqlite3_file *handle)
{
    LogFile *file = logFile(handle);
    file->lastWasFrameHeader = false;
    const int handedOn = handOn(file);
    const int closed = realMethods(file).xClose(file->real);
    sqlite3_free(file->gathered);
    file->gathered = nullptr;
    return handedOn != SQLITE_OK ? handedOn : closed;
}

int logRead(sqlite3_file *handle, void *data, int amount, sqlite3_int64 offset)
{
    return handOnThen<&sqlite3_io_methods::xRead>(handle, data, amount, offset);
}

int logTruncate(sqlite3_file *handle, sqlite3_int64 size)
{
    return handOnThen<&sqlite3_io_methods::xTruncate>(handle, size);
}

int logSync(sqlite3_file *handle, int flags)
{
    return handOnThen<&sqlite3_io_methods::xSync>(handle, flags);
}

int logFileSize(sqlite3_file *handle, sqlite3_int64 *size)
{
    return handOnThen<&sqlite3_io_methods::xFileSize>(handle, size);
}

int logLock(sqlite3_file *handle, int level)
{
    return handOnThen<&sqlite3_io_methods::xLock>(handle, level);
}

int logUnlock(sqlite3_file *handle, int level)
{
    return handOnThen<&sqlite3_io_methods::xUnlock>(handle, level);
}

int logFileControl(sqlite3_file *handle, int operation, void *argument)
{
    return handOnThen<&sqlite3_io_methods::xFileControl>(handle, operation, argument);
}

int logCheckReservedLock(sqlite3_file *handle, int *reserved)
{
    return passOn<&sqlite3_io_methods::xCheckReservedLock>(handle, reserved);
}

int logSectorSize(sqlite3_file *handle)
{
    return passOn<&sqlite3_io_methods::xSectorSize>(handle);
}

int logDeviceCharacteristics(sqlite3_file *handle)
{
    return passOn<&sqlite3_io_methods::xDeviceCharacteristics>(handle);
}

// Version 1: SQLite keeps the shared memory and the memory map on the database file, never on
// the log, so the log needs none of the later entries.
const sqlite3_io_methods logMethods = {
    1,
    logClose,
    logRead,
    logWrite,
    logTruncate,
    logSync,
    logFileSize,
    logLock,
    logUnlock,
    logCheckReservedLock,
    logFileControl,
    logSectorSize,
    logDeviceCharacteristics,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

int openFile(sqlite3_vfs *, const char *name, sqlite3_file *handle, int flags, int *outFlags)
{
    // Only the log gathers; the database file and the others are the default VFS's own.
    if ((flags & SQLITE_OPEN_WAL) == 0) {
        return defaultVfs->xOpen(defaultVfs, name, handle, flags, outFlags);
    }
    LogFile *file = logFile(handle);
    std::memset(file, 0, sizeof(LogFile));
    file->real = reinterpret_cast<sqlite3_file *>(file + 1);
    const int rc = defaultVfs->xOpen(defaultVfs, name, file->real, flags, outFlags);
    file->base.pMethods = rc == SQLITE_OK ? &logMethods : nullptr;
    return rc;
}

sqlite3_vfs makeVfs()
{
    defaultVfs = sqlite3_vfs_find(nullptr);
    if (!defaultVfs) {
        throw std::runtime_error("SQLite has no default VFS");
    }
    // The default VFS's own entries receive this struct in place of theirs: copying it whole
    // keeps every field they read (path length, their private data) as they expect.
    sqlite3_vfs vfs = *defaultVfs;
    vfs.pNext = nullptr;
    vfs.szOsFile = static_cast<int>(sizeof(LogFile)) + defaultVfs->szOsFile;
    vfs.zName = "lumaro-coalesced-log";
    vfs.xOpen = openFile;
    return vfs;
}

} // namespace

const char *frameCoalescingVfsName()
{
    // SQLite keeps registered VFSs process-wide and by address, so the struct lives as long as
    // the process; it is filled and registered once and never changes afterwards.
    static sqlite3_vfs vfs = makeVfs();
    static const int registered = sqlite3_vfs_register(&vfs, 0);
    if (registered != SQLITE_OK) {
        throw std::runtime_error("could not register the log-coalescing VFS");
    }
    return vfs.zName;
}
