#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// A country of the phone selector: one row of a fixed table of 22. Two countries are equal when
// they are the same row.
class PhoneCountry final
{
public:
    // México, the first row.
    PhoneCountry();

    static const QList<PhoneCountry> &all();
    static PhoneCountry mexico() { return {}; }

    QString code() const;
    QString name() const;
    QString dialCode() const;
    QStringList aliases() const;
    // "MX +52".
    QString label() const;

    // The row whose aliases hold the name, or whose name equals it (case and accents count);
    // México for no name or one that matches nothing.
    static PhoneCountry forStoreCountry(const QString &name);

    struct Parsed;
    // Splits a stored number into its country and national part; text that does not start with
    // "+" or whose digits match no dialling code belongs to the fallback.
    static Parsed parse(const QString &text, const PhoneCountry &fallback);
    // The stored form: the national part alone for the store's country, else "+", the dialling
    // code, a blank and the national part; empty for a blank national part.
    static QString compose(const PhoneCountry &country, const QString &national, const PhoneCountry &store);

    bool operator==(const PhoneCountry &other) const { return _row == other._row; }

private:
    explicit PhoneCountry(int row)
        : _row(row)
    {
    }

    int _row = 0;
};

// A stored number split into its country and its national part.
struct PhoneCountry::Parsed
{
    PhoneCountry country;
    QString national;
};
