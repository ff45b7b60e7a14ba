#pragma once

#include "platform/host_api.h"
#include "platform/host_plugins.h"

// The native services as this platform offers them.
class LinuxFileSelector final : public FileSelectorPlugin
{
public:
    std::optional<QString> openFile(const QString &title, const QString &filters) override;
    std::optional<QString> saveFile(const QString &title, const QString &suggestedName,
                                    const QString &filters) override;
    std::optional<QString> pickFolder(const QString &title) override;
};

// No Bluetooth stack is assumed on the counter PC: no paired printers are offered.
class LinuxBluetoothPrinting final : public BluetoothPrintingPlugin
{
public:
    QStringList pairedDevices() override { return {}; }
};

class LinuxShare final : public SharePlugin
{
public:
    bool shareFile(const QString &path, const QString &subject) override;
};

class LinuxSqliteLibraries final : public SqliteLibrariesPlugin
{
public:
    QString libraryVersion() override;
};

class LinuxUrlLauncher final : public UrlLauncherPlugin
{
public:
    bool launch(const QUrl &url) override;
};

class FixedPlatformInfo final : public PlatformInfo
{
public:
    explicit FixedPlatformInfo(QString version)
        : _version(std::move(version))
    {
    }
    QString productVersion() const override { return _version; }

private:
    QString _version;
};
