#pragma once

#include <QString>

#include <memory>

// The message catalogue of one language. Screens that speak both languages take every text from
// here; a catalogue holds no state beyond its language and may be made any number of times.
class AppLocalizations
{
public:
    virtual ~AppLocalizations() = default;

    virtual QString localeName() const = 0;

    virtual QString exportFailed(const QString &error) const = 0;
    virtual QString exportSavedTo(const QString &path) const = 0;
    virtual QString exportPage(int page, int pageCount) const = 0;
    virtual QString exportGeneratedAt(const QString &dateTime) const = 0;
};

class AppLocalizationsEs final : public AppLocalizations
{
public:
    QString localeName() const override { return QStringLiteral("es"); }
    QString exportFailed(const QString &error) const override;
    QString exportSavedTo(const QString &path) const override;
    QString exportPage(int page, int pageCount) const override;
    QString exportGeneratedAt(const QString &dateTime) const override;
};

class AppLocalizationsEn final : public AppLocalizations
{
public:
    QString localeName() const override { return QStringLiteral("en"); }
    QString exportFailed(const QString &error) const override;
    QString exportSavedTo(const QString &path) const override;
    QString exportPage(int page, int pageCount) const override;
    QString exportGeneratedAt(const QString &dateTime) const override;
};

// The languages the catalogue speaks, in the order the application offers them.
bool isSupportedLocale(const QString &locale);
// The catalogue of the locale's language ("en-US" gives English). Only Spanish and English
// exist: any other language is a programming error and throws ArgumentError naming the locale.
std::unique_ptr<AppLocalizations> lookupAppLocalizations(const QString &locale);
