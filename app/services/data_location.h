#pragma once

#include <QString>
#include <QStringList>

class PlatformFolders;

// The one way to the installation's data folder: it locates the folder, creates it when missing
// and, until that has once succeeded, copies in the files of the older installation that kept
// its data in Documents.
class DataLocation final
{
public:
    explicit DataLocation(const PlatformFolders &folders);

    // The data folder, created (owner-only) when missing. Throws UserError when the platform
    // gives no folder or it cannot be created.
    QString base() const;
    // The full path of a file name in the data folder; neither creates nor checks the file.
    QString archivo(const QString &name) const;
    // The old data folder and its moved-out name, in Documents, whether or not they exist.
    QStringList legacyFolders() const;

    // One separator between folder and name, none added when the folder already ends with one.
    static QString join(const QString &folder, const QString &name);

private:
    void migrarDesdeDocumentos(const QString &dataFolder) const;

    const PlatformFolders &_folders;
};
