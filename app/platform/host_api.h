#pragma once

// The contract between the host program and the application library. Both sides include this
// header; each side creates and frees its own objects, and nothing else crosses between them.

#include <QString>
#include <QStringList>
#include <QVariant>

class QWidget;

// The reply of a method call on a channel: success with a value, an error with code, message
// and details, or "not implemented".
struct ChannelReply
{
    enum class Kind
    {
        success,
        error,
        notImplemented
    };

    Kind kind = Kind::success;
    QVariant value;
    QString errorCode;
    QString errorMessage;
    QVariant errorDetails;

    static ChannelReply ok(QVariant value = {}) { return {Kind::success, std::move(value), {}, {}, {}}; }
    static ChannelReply error(QString code, QString message, QVariant details = {})
    {
        return {Kind::error, {}, std::move(code), std::move(message), std::move(details)};
    }
    static ChannelReply notImplemented() { return {Kind::notImplemented, {}, {}, {}, {}}; }
};

// A named method-call channel served by the host ("lumaro/window").
class MethodChannel
{
public:
    virtual ~MethodChannel() = default;
    virtual ChannelReply invoke(const QString &method, const QVariant &argument) = 0;
};

// What the platform's package information says about the running program.
class PlatformInfo
{
public:
    virtual ~PlatformInfo() = default;
    virtual QString productVersion() const = 0;
};

// The native services the host registers for the application. Each pointer may be null when the
// host does not offer that service; the application checks before use.
class FileSelectorPlugin;
class SerialPortsPlugin;
class BluetoothPrintingPlugin;
class SharePlugin;
class SqliteLibrariesPlugin;
class UrlLauncherPlugin;

struct HostPlugins
{
    FileSelectorPlugin *fileSelector = nullptr;
    SerialPortsPlugin *serialPorts = nullptr;
    BluetoothPrintingPlugin *bluetoothPrinting = nullptr;
    SharePlugin *share = nullptr;
    SqliteLibrariesPlugin *sqliteLibraries = nullptr;
    UrlLauncherPlugin *urlLauncher = nullptr;
};

// Everything the host hands the application's entry.
struct HostContext
{
    QStringList arguments;  // the command line after the program name, in UTF-8
    QWidget *window = nullptr;  // the top-level window the application fills
    const PlatformInfo *platformInfo = nullptr;
    MethodChannel *windowChannel = nullptr;
    HostPlugins plugins;
};

// The one exported entry of the application library. Returns 0 when the application is up; the
// host then runs the event loop until the window closes.
using LumaroAppEntry = int (*)(HostContext *context);
inline constexpr const char *lumaroAppEntryName = "lumaro_app_main";
inline constexpr const char *windowChannelName = "lumaro/window";
