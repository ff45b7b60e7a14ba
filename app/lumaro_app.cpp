#include "lumaro_app.h"

#include "domain/clock.h"
#include "domain/currency_catalog.h"
#include "domain/random_source.h"
#include "l10n/locale_controller.h"
#include "l10n/locale_scope.h"
#include "platform/platform_folders.h"
#include "startup/startup_state.h"
#include "startup/startup_view.h"

#include <QVBoxLayout>

LumaroApp::LumaroApp(std::optional<QString> bootVersionText, std::unique_ptr<PlatformFolders> folders,
                     QWidget *parent)
    : QWidget(parent)
    , _bootVersionText(std::move(bootVersionText))
    , _folders(std::move(folders))
    , _clock(std::make_unique<SystemClock>())
    , _random(std::make_unique<SecureRandomSource>())
    , _currencies(std::make_unique<CurrencyCatalog>())
    , _locale(std::make_unique<LocaleController>())
{
    setObjectName(QStringLiteral("lumaro-app"));
    setWindowTitle(QStringLiteral("Lumaro"));
    LocaleScope::attach(*this, *_locale);
    StartupDependencies dependencies{*_folders, *_locale, *_currencies, *_clock, *_random};
    dependencies.appVersion = _bootVersionText;
    _startup = std::make_unique<StartupState>(std::move(dependencies));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _view = new StartupView(*_startup, _bootVersionText, this);
    layout->addWidget(_view);
}

LumaroApp::~LumaroApp()
{
    // The screens go first, then start-up closes the register it opened.
    delete _view;
    _startup.reset();
}

void LumaroApp::start()
{
    _view->start();
}
