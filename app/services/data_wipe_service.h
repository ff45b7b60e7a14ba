#pragma once

#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class DataLocation;

// Deletes one entry of the disk: a folder with everything inside, anything else by itself; a
// link is removed as a link, never followed. A seam so that tests can make a deletion fail.
class WipeFiles
{
public:
    virtual ~WipeFiles() = default;
    // The error's text, or none when the entry is gone.
    virtual std::optional<QString> remove(const QString &path) = 0;
};

class SystemWipeFiles final : public WipeFiles
{
public:
    std::optional<QString> remove(const QString &path) override;
};

// What a wipe could not delete: an entry's name, or a legacy folder's full path, with the error,
// in the order they happened.
struct DataWipeReport
{
    std::vector<std::pair<QString, QString>> failures;

    bool ok() const { return failures.empty(); }
};

// Leaves the installation as if freshly installed: everything in the data folder and the old
// data folders in Documents. What was sent to the server is not touched.
class DataWipeService final
{
public:
    // The names an older installation kept in Documents: a folder holding one of them is the
    // register's, anything else there is the user's own and stays.
    static const QStringList registerFileNames;

    DataWipeService(const DataLocation &location, WipeFiles &files);

    // Runs `beforeDelete` first (it stops whatever still uses the files) and deletes nothing
    // before it ended. Throws what `beforeDelete` or locating the data folder throws.
    QCoro::Task<DataWipeReport> run(std::function<QCoro::Task<>()> beforeDelete = {});

private:
    DataWipeReport deleteAll(const QString &base);
    void deleteLegacyFolders(DataWipeReport &report);

    const DataLocation &_location;
    WipeFiles &_files;
};
