#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// The native services the host registers. Each is one narrow role; the Linux host provides
// working implementations, the Windows host its own.

class FileSelectorPlugin
{
public:
    virtual ~FileSelectorPlugin() = default;
    // Filters in the toolkit's form ("Hojas de cálculo (*.xlsx *.csv)"); none when cancelled.
    virtual std::optional<QString> openFile(const QString &title, const QString &filters) = 0;
    virtual std::optional<QString> saveFile(const QString &title, const QString &suggestedName,
                                            const QString &filters) = 0;
    virtual std::optional<QString> pickFolder(const QString &title) = 0;
};

class BluetoothPrintingPlugin
{
public:
    virtual ~BluetoothPrintingPlugin() = default;
    virtual QStringList pairedDevices() = 0;
};

class SharePlugin
{
public:
    virtual ~SharePlugin() = default;
    virtual bool shareFile(const QString &path, const QString &subject) = 0;
};

class SqliteLibrariesPlugin
{
public:
    virtual ~SqliteLibrariesPlugin() = default;
    virtual QString libraryVersion() = 0;
};

class UrlLauncherPlugin
{
public:
    virtual ~UrlLauncherPlugin() = default;
    virtual bool launch(const QUrl &url) = 0;
};
