#pragma once

#include <QString>

#include <map>
#include <memory>
#include <string>

struct sqlite3_vfs;

// A test-only SQLite VFS that models a disk losing power: a write reaches the disk only once a sync
// of its file follows it. It stands in front of the system's own VFS as the process's default, so
// every connection opened while it is installed goes through it (a layer that captured "the
// default" earlier would not: the tests check which files it saw). At the chosen operation the
// power goes: that write or sync and every later one fail, and `afterTheCut()` holds each file as
// its last sync left it, or with every write before the cut if the disk wrote them all. Syncs are
// not passed to the disk: the model is the durability. A deleted file is gone at once, as if its
// folder were synced.
class PowerCutVfs final
{
public:
    PowerCutVfs();
    ~PowerCutVfs();

    PowerCutVfs(const PowerCutVfs &) = delete;
    PowerCutVfs &operator=(const PowerCutVfs &) = delete;

    // Writes, truncations and syncs of the database, its log and its rollback journal seen so far.
    long long operations() const { return _operations; }
    // What the disk did with the writes no sync had yet followed when the power went: it may have
    // lost them all or written them all; a file must come back whole from either.
    enum class UnsyncedWrites { lost, written };

    // The power goes at the `count`-th operation from now.
    void cutAfter(long long count, UnsyncedWrites unsynced = UnsyncedWrites::lost)
    {
        _cutAt = _operations + count;
        _unsynced = unsynced;
    }
    bool isCut() const { return _cut; }
    // Each file by its path as it stood at the cut: what a restart finds.
    const std::map<std::string, std::string> &afterTheCut() const { return _afterTheCut; }
    // Writes what the disk held at the cut into `folder`, under the files' own names.
    void writeAfterTheCut(const QString &folder) const;

    bool openedMainDatabase() const { return _openedMainDatabase; }
    bool openedLog() const { return _openedLog; }
    bool openedJournal() const { return _openedJournal; }

    // Called by the VFS's file methods.
    struct Disk;
    Disk &diskOf(const std::string &path);
    void forget(const std::string &path);
    // False once the power is gone; counts the operation otherwise.
    bool powerFor();
    void noteOpened(int flags);
    sqlite3_vfs *real() const { return _real; }

private:
    std::unique_ptr<sqlite3_vfs> _vfs;
    sqlite3_vfs *_real = nullptr;
    std::map<std::string, std::unique_ptr<Disk>> _disks;
    std::map<std::string, std::string> _afterTheCut;
    long long _operations = 0;
    long long _cutAt = -1;
    UnsyncedWrites _unsynced = UnsyncedWrites::lost;
    bool _cut = false;
    bool _openedMainDatabase = false;
    bool _openedLog = false;
    bool _openedJournal = false;
};
