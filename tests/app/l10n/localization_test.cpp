/*
 * Checks how texts reach the interface in Spanish and English. A locale tag picks a catalogue, the
 * catalogue supplies phrases and the labels of domain values, a controller holds the current
 * language, and a scope lets widgets find that controller through their ancestors. The signed-in
 * cashier's language takes over until sign-out. An unsupported language makes the direct lookup
 * throw, whereas the controller falls back to Spanish.
 */
#include "domain/base/errors.h"
#include "domain/business/business_type.h"
#include "domain/business/cashier.h"
#include "domain/sale/payment_method.h"
#include "l10n/app_localizations.h"
#include "l10n/domain_labels.h"
#include "l10n/locale_controller.h"
#include "l10n/locale_scope.h"

#include <QSignalSpy>
#include <QWidget>

#include <gtest/gtest.h>

TEST(AppLocalizations, looksUpTheCatalogueOfTheLocalesLanguage)
{
    // The region is dropped, whether a hyphen or an underscore separates it from the language.
    EXPECT_EQ(lookupAppLocalizations(QStringLiteral("en-US"))->localeName(), QStringLiteral("en"));
    EXPECT_EQ(lookupAppLocalizations(QStringLiteral("es_MX"))->localeName(), QStringLiteral("es"));
    EXPECT_TRUE(isSupportedLocale(QStringLiteral("en")));
    EXPECT_FALSE(isSupportedLocale(QStringLiteral("pt")));
    try {
        lookupAppLocalizations(QStringLiteral("fr"));
        // Reached only if the lookup returned normally, so a silent fallback to another language
        // fails the test.
        FAIL() << "French has no catalogue";
    } catch (const ArgumentError &error) {
        EXPECT_TRUE(error.userMessage().contains(QStringLiteral("fr")));
    }
}

TEST(AppLocalizations, embedsValuesInBothLanguages)
{
    const AppLocalizationsEs es;
    const AppLocalizationsEn en;
    EXPECT_EQ(es.exportPage(2, 7), QStringLiteral("Página 2 de 7"));
    EXPECT_EQ(en.exportPage(2, 7), QStringLiteral("Page 2 of 7"));
    EXPECT_EQ(es.exportFailed(QStringLiteral("disco lleno")),
              QStringLiteral("No se pudo exportar: disco lleno"));
    EXPECT_EQ(en.exportFailed(QStringLiteral("disk full")), QStringLiteral("Could not export: disk full"));
    EXPECT_EQ(es.exportSavedTo(QStringLiteral("/tmp/a.xlsx")), QStringLiteral("Guardado en /tmp/a.xlsx"));
    EXPECT_EQ(en.exportSavedTo(QStringLiteral("/tmp/a.xlsx")), QStringLiteral("Saved to /tmp/a.xlsx"));
    EXPECT_EQ(es.exportGeneratedAt(QStringLiteral("hoy")), QStringLiteral("Generado el hoy"));
    EXPECT_EQ(en.exportGeneratedAt(QStringLiteral("today")), QStringLiteral("Generated on today"));
}

TEST(DomainLabels, followTheLanguageOfTheCatalogue)
{
    const AppLocalizationsEs es;
    const AppLocalizationsEn en;
    EXPECT_EQ(permissionLabel(es, CashierPermission::sellCommonProduct),
              QStringLiteral("Vender producto común (sin clave)"));
    EXPECT_EQ(permissionLabel(en, CashierPermission::adjustInventory),
              QStringLiteral("Adjust stock (shrinkage and counts)"));
    EXPECT_EQ(paymentMethodLabel(es, PaymentMethod::credit), QStringLiteral("Fiado"));
    EXPECT_EQ(paymentMethodLabel(en, PaymentMethod::transfer), QStringLiteral("Bank transfer"));
    EXPECT_EQ(businessTypeLabel(es, BusinessType::stationery), QStringLiteral("Papelería"));
    EXPECT_EQ(businessTypeLabel(en, BusinessType::clothing), QStringLiteral("Clothing and shoes"));
    EXPECT_EQ(roleLabel(es, CashierRole::owner), QStringLiteral("Dueño"));
    EXPECT_EQ(roleLabel(en, CashierRole::admin), QStringLiteral("Administrator"));
    // Walks the whole permission list, so an entry with an empty English label, or with the same
    // text in both languages, fails here without a row of its own.
    for (CashierPermission permission : cashierPermissions) {
        EXPECT_FALSE(permissionLabel(en, permission).isEmpty());
        EXPECT_NE(permissionLabel(en, permission), permissionLabel(es, permission));
    }
}

TEST(LocaleController, normalisesTheBusinessLanguageAndNotifiesOnlyOnChange)
{
    struct Row
    {
        std::optional<QString> given;
        const char *expected;
    };
    // An unsupported, empty or absent language gives Spanish. Otherwise blanks are trimmed, case
    // is ignored and the region is dropped, so "  EN  " and "en_US" both end as "en".
    const Row rows[] = {{QStringLiteral("fr"), "es"},
                        {QStringLiteral(""), "es"},
                        {std::nullopt, "es"},
                        {QStringLiteral("  EN  "), "en"},
                        {QStringLiteral("en_US"), "en"}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.given.value_or(QStringLiteral("(none)")).toStdString());
        LocaleController controller;
        controller.setBusinessLocale(row.given);
        EXPECT_EQ(controller.locale(), QString::fromLatin1(row.expected));
    }
    LocaleController controller;
    QSignalSpy changes(&controller, &LocaleController::changed);
    controller.setBusinessLocale(QStringLiteral("en"));
    // The language is already English, so this call must not signal; widgets would otherwise
    // refresh for nothing.
    controller.setBusinessLocale(QStringLiteral("en"));
    EXPECT_EQ(changes.count(), 1);
}

TEST(LocaleController, letsTheSignedInCashierSpeakTheirOwnLanguage)
{
    LocaleController controller;
    QSignalSpy changes(&controller, &LocaleController::changed);
    Cashier english;
    // The cashier's tag is reduced to its language in the same way as the business one.
    english.locale = QStringLiteral("en-US");
    controller.signIn(english);
    EXPECT_EQ(controller.locale(), QStringLiteral("en"));
    controller.signOut();
    EXPECT_EQ(controller.locale(), QStringLiteral("es"));
    // One signal for going from Spanish to English at sign-in and one for going back at sign-out.
    EXPECT_EQ(changes.count(), 2);

    // A cashier with default values leaves the language at Spanish, so neither signing in nor
    // signing out adds to the two signals.
    controller.signIn(Cashier{});
    controller.signOut();
    EXPECT_EQ(controller.locale(), QStringLiteral("es"));
    EXPECT_EQ(changes.count(), 2);
}

TEST(LocaleScope, reachesEveryWidgetBelowTheRootAndDefaultsToSpanish)
{
    QWidget root;
    // Two levels below the root, so the search for the controller has to climb past a parent that
    // has none. The root owns both widgets.
    auto *deep = new QWidget(new QWidget(&root));
    // Before a controller is attached the search finds nothing, yet l10n() still returns a usable
    // catalogue, the Spanish one.
    EXPECT_EQ(LocaleScope::maybeOf(deep), nullptr);
    EXPECT_EQ(l10n(deep)->localeName(), QStringLiteral("es"));

    LocaleController controller;
    LocaleScope::attach(root, controller);
    EXPECT_EQ(LocaleScope::maybeOf(deep), &controller);
    // Changed after attaching: the next l10n() call must follow the controller's present language
    // and not the one it had when attached.
    controller.setBusinessLocale(QStringLiteral("en"));
    EXPECT_EQ(l10n(deep)->exportPage(1, 2), QStringLiteral("Page 1 of 2"));
}
