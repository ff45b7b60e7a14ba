#include "host_rules.h"
#include "host_window.h"
#include "linux_plugins.h"
#include "qt_translation.h"
#include "uncaught_errors.h"
#include "window_channel.h"

#ifdef Q_OS_WIN
#include "win32_platform.h"
#endif

#include <QApplication>
#include <QDir>
#include <QLibrary>
#include <QLibraryInfo>
#include <QScreen>
#include <QTimer>
#include <QTranslator>

#include <cstdio>

namespace {

// The command line after the program name, taken before the toolkit sees argv so that none of
// the arguments is consumed by it.
QStringList applicationArguments(int argc, char **argv)
{
    QStringList arguments;
#ifdef Q_OS_WIN
    Q_UNUSED(argc);
    Q_UNUSED(argv);
    for (const std::string &argument : win32CommandLineArguments()) {
        arguments << QString::fromStdString(argument);
    }
#else
    for (const std::string &argument : hostArguments(argc, argv)) {
        arguments << QString::fromStdString(argument);
    }
#endif
    return arguments;
}

void fail(const QString &message)
{
    std::fprintf(stderr, "lumaro_app: %s\n", qUtf8Printable(message));
}

} // namespace

int main(int argc, char **argv)
{
#ifdef Q_OS_WIN
    attachParentConsole();
    const ComApartment com;
#endif
    const QStringList arguments = applicationArguments(argc, argv);

    HostApplication application(argc, argv);
    // The application-support folder is named after the company and the product.
    QApplication::setOrganizationName(QStringLiteral("Lumaro"));
    QApplication::setApplicationName(QStringLiteral("Lumaro"));
    QApplication::setApplicationVersion(QStringLiteral(LUMARO_PRODUCT_VERSION));
    // Before any window, so Qt's own dialogs are built with Spanish texts.
    QTranslator qtSpanish;
    installQtSpanish(application, qtSpanish, QLibraryInfo::path(QLibraryInfo::TranslationsPath));

    QLibrary library(QDir(QApplication::applicationDirPath()).filePath(QStringLiteral("data/app")));
    auto entry = reinterpret_cast<LumaroAppEntry>(library.resolve(lumaroAppEntryName));
    if (entry == nullptr) {
        fail(QStringLiteral("no se pudo cargar la aplicación: %1").arg(library.errorString()));
        return 1;
    }

    FixedPlatformInfo platformInfo(QStringLiteral(LUMARO_PRODUCT_VERSION));
    LinuxFileSelector fileSelector;
    LinuxBluetoothPrinting bluetoothPrinting;
    LinuxShare share;
    LinuxSqliteLibraries sqliteLibraries;
    LinuxUrlLauncher urlLauncher;

    auto window = std::make_unique<HostWindow>();
    // The first place asked for, kept within the monitor: on a small screen a larger window would
    // leave its lower and right parts out of reach until the window manager maximises it, and
    // without one they stay out of reach.
    const QRect area = QGuiApplication::primaryScreen() != nullptr
                           ? QGuiApplication::primaryScreen()->availableGeometry()
                           : QRect();
    const WindowRect fitted =
        fittedWindowRect({10, 10, 1280, 720}, {area.x(), area.y(), area.width(), area.height()});
    window->setGeometry(fitted.x, fitted.y, fitted.width, fitted.height);
    WindowChannel channel(*window);

    HostContext context;
    context.arguments = arguments;
    context.window = window.get();
    context.platformInfo = &platformInfo;
    context.windowChannel = &channel;
    context.plugins = {&fileSelector, &bluetoothPrinting, &share, &sqliteLibraries, &urlLauncher};
    context.uncaughtErrors = &application.uncaughtErrors();

    if (entry(&context) != 0) {
        fail(QStringLiteral("la aplicación no pudo arrancar"));
        return 1;
    }
#ifdef Q_OS_WIN
    applyTitleBarTheme(reinterpret_cast<HWND>(window->winId()));
#endif
    // Shown once the content is in place, so the first thing the cashier sees is painted.
    QTimer::singleShot(0, window.get(), [&window] { window->openMaximized(); });
    const int code = QApplication::exec();
    // The application's widgets live in the library: they go before it does.
    window.reset();
    return code;
}
