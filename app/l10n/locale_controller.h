#pragma once

#include <QObject>
#include <QString>

#include <optional>

struct Cashier;

// The language in force: the signed-in cashier's own when they have one, else the business's.
// The application makes one for its whole run; `changed` tells the screens to take new texts.
class LocaleController final : public QObject
{
    Q_OBJECT

public:
    explicit LocaleController(QObject *parent = nullptr);

    QString locale() const { return _cashierLocale.value_or(_businessLocale); }
    const QString &businessLocale() const { return _businessLocale; }
    const std::optional<QString> &cashierLocale() const { return _cashierLocale; }

    void setBusinessLocale(const std::optional<QString> &locale);
    void signIn(const Cashier &cashier);
    void signOut();

signals:
    void changed();

private:
    QString _businessLocale;
    std::optional<QString> _cashierLocale;
};
