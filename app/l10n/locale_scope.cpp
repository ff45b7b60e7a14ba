/*
 * Ties a language controller to a widget through a dynamic property and finds it again by walking
 * up the parents. l10n builds a new catalogue from the controller's locale at the moment of the
 * call, so a screen must ask again after the language changes.
 */
#include "l10n/locale_scope.h"

#include "l10n/app_localizations.h"
#include "l10n/locale_controller.h"

#include <QVariant>
#include <QWidget>

namespace {

constexpr const char *scopeProperty = "lumaroLocaleScope";

} // namespace

void LocaleScope::attach(QWidget &root, LocaleController &controller)
{
    // Stored as a plain QObject pointer, the type maybeOf reads back; the property does not own
    // the controller.
    root.setProperty(scopeProperty, QVariant::fromValue(static_cast<QObject *>(&controller)));
}

LocaleController *LocaleScope::maybeOf(const QWidget *place)
{
    for (const QWidget *widget = place; widget != nullptr; widget = widget->parentWidget()) {
        const QVariant value = widget->property(scopeProperty);
        if (value.isValid()) {
            return qobject_cast<LocaleController *>(value.value<QObject *>());
        }
    }
    return nullptr;
}

std::unique_ptr<AppLocalizations> l10n(const QWidget *place)
{
    if (const LocaleController *controller = LocaleScope::maybeOf(place)) {
        return lookupAppLocalizations(controller->locale());
    }
    return std::make_unique<AppLocalizationsEs>();
}
