#pragma once

#include <QWidget>

#include <memory>
#include <optional>

class Clock;
class CurrencyCatalog;
class LocaleController;
class PlatformFolders;
class RandomSource;
class StartupState;
class StartupView;

// The application's root: it owns the language, the currency catalogue and start-up for as long
// as the window lives, and shows start-up as its home. Every page below it finds the language
// through its LocaleScope.
class LumaroApp final : public QWidget
{
public:
    LumaroApp(std::optional<QString> bootVersionText, std::unique_ptr<PlatformFolders> folders, QWidget *parent);
    ~LumaroApp() override;

    // Runs start-up once the event loop turns.
    void start();

    const std::optional<QString> &bootVersionText() const { return _bootVersionText; }
    LocaleController &locale() { return *_locale; }
    StartupState &startup() { return *_startup; }

private:
    std::optional<QString> _bootVersionText;
    std::unique_ptr<PlatformFolders> _folders;
    std::unique_ptr<Clock> _clock;
    std::unique_ptr<RandomSource> _random;
    std::unique_ptr<CurrencyCatalog> _currencies;
    std::unique_ptr<LocaleController> _locale;
    std::unique_ptr<StartupState> _startup;
    StartupView *_view = nullptr;
};
