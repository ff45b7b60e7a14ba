#pragma once

// The contract between the host program and the application library. Both sides include this
// header; each side creates and frees its own objects, and nothing else crosses between them.

#include <QString>
#include <QStringList>
#include <QVariant>

#include <exception>
#include <functional>

class QWidget;

// The reply of a method call on a channel: success with a value, an error with code, message
// and details, or "not implemented".
struct ChannelReply
{
    enum class Kind { success, error, notImplemented };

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
class BluetoothPrintingPlugin;
class SharePlugin;
class SqliteLibrariesPlugin;
class UrlLauncherPlugin;

struct HostPlugins
{
    FileSelectorPlugin *fileSelector = nullptr;
    BluetoothPrintingPlugin *bluetoothPrinting = nullptr;
    SharePlugin *share = nullptr;
    SqliteLibrariesPlugin *sqliteLibraries = nullptr;
    UrlLauncherPlugin *urlLauncher = nullptr;
};

// Where the host sends an exception that escaped an event handler. Whatever the handler does, the
// host treats the error as handled and keeps the event loop running: one faulty screen must not
// close the register in the middle of a sale.
class UncaughtErrorChannel
{
public:
    using Handler = std::function<void(std::exception_ptr)>;

    virtual ~UncaughtErrorChannel() = default;
    // Installs a handler and returns the one it replaces, so that the new one can pass the
    // error on.
    virtual Handler setHandler(Handler handler) = 0;
};

// Everything the host hands the application's entry.
struct HostContext
{
    QStringList arguments;     // the command line after the program name, in UTF-8
    QWidget *window = nullptr; // the top-level window the application fills
    const PlatformInfo *platformInfo = nullptr;
    MethodChannel *windowChannel = nullptr;
    HostPlugins plugins;
    // None when the host cannot catch errors that escape event handlers.
    UncaughtErrorChannel *uncaughtErrors = nullptr;
};

// The one exported entry of the application library. Returns 0 when the application is up; the
// host then runs the event loop until the window closes.
using LumaroAppEntry = int (*)(HostContext *context);
inline constexpr const char *lumaroAppEntryName = "lumaro_app_main";
inline constexpr const char *windowChannelName = "lumaro/window";
