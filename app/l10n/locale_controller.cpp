/*
 * Keeps the business's language and the signed-in cashier's own one apart, so that signing out
 * brings the business's back. Both are normalized before they are stored, and changed is emitted
 * only when a stored value really differs.
 */
#include "l10n/locale_controller.h"

#include "domain/base/app_locales.h"
#include "domain/business/cashier.h"

LocaleController::LocaleController(QObject *parent)
    : QObject(parent)
    , _businessLocale(QStringLiteral("es"))
{
}

void LocaleController::setBusinessLocale(const std::optional<QString> &locale)
{
    const QString normalized = AppLocales::normalize(locale.value_or(QString()));
    if (normalized == _businessLocale) {
        return;
    }
    _businessLocale = normalized;
    emit changed();
}

void LocaleController::signIn(const Cashier &cashier)
{
    // Stays empty for a cashier without a language, which also clears the one left by a previous
    // cashier.
    std::optional<QString> own;
    if (cashier.locale) {
        own = AppLocales::normalize(*cashier.locale);
    }
    if (own == _cashierLocale) {
        return;
    }
    _cashierLocale = own;
    emit changed();
}

void LocaleController::signOut()
{
    if (!_cashierLocale) {
        return;
    }
    _cashierLocale.reset();
    emit changed();
}
