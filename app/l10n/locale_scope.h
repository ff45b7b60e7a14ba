#pragma once

#include <memory>

class AppLocalizations;
class LocaleController;
class QWidget;

// Makes one LocaleController reachable from every control below a widget, so that a screen
// deep in the tree finds the language without being handed it through every constructor.
class LocaleScope final
{
public:
    // The controller lives at least as long as the widget.
    static void attach(QWidget &root, LocaleController &controller);
    // The controller of the nearest scope at or above the place, or none.
    static LocaleController *maybeOf(const QWidget *place);
};

// The catalogue in force at a place in the tree; Spanish when no scope is above it.
std::unique_ptr<AppLocalizations> l10n(const QWidget *place);
