#include "boot_version.h"
#include "input/lumaro_binding.h"
#include "lumaro_app.h"
#include "platform/host_api.h"
#include "platform/platform_folders.h"
#include "ui/design/overlay/l_overlay.h"
#include "ui/design/tokens/l_focus_ring.h"
#include "ui/design/tokens/l_fonts.h"
#include "ui/theme/app_theme.h"

#include <QApplication>
#include <QLayout>
#include <QWidget>

// The application's entry, called once by the host with its arguments and native services. The
// application reads none of the arguments.
// NOLINTNEXTLINE(readability-identifier-naming): the host looks the entry up by this C name.
extern "C" Q_DECL_EXPORT int lumaro_app_main(HostContext *context)
{
    if (context == nullptr || context->window == nullptr) {
        return 1;
    }
    // Before anything else: every screen built later scrolls through it.
    if (auto *application = qobject_cast<QApplication *>(QCoreApplication::instance())) {
        LumaroBinding::ensureInitialized(*application);
    }
    std::optional<QString> version;
    if (context->platformInfo != nullptr) {
        version = bootVersionFrom(context->platformInfo->productVersion());
    }
    // The design system's faces must be known before the first screen is built.
    loadDesignFonts();
    AppTheme::apply();
    // Parented to the host's window: closing the window ends the application with it.
    auto *root =
        new LumaroApp(version, std::make_unique<SystemPlatformFolders>(), context->window,
                      HostServices{context->platformInfo, context->windowChannel, context->uncaughtErrors,
                                   context->plugins.fileSelector, context->plugins.urlLauncher});
    if (QLayout *layout = context->window->layout()) {
        layout->addWidget(root);
    }
    // Dialogs, side sheets and toasts of every screen stack in this window's overlay.
    LOverlay::install(context->window);
    // A cashier works from the keyboard: every control it reaches shows that it has the focus.
    new LFocusRing(context->window);
    root->start();
    return 0;
}
