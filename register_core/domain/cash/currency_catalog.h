#pragma once

#include "domain/cash/currency.h"

#include <QString>

#include <optional>
#include <vector>

// The built-in currencies (pesos and dollars) and the business's primary currency.
//
// The primary currency lives in this object rather than in a global: start-up owns one catalog,
// sets it from the stored settings and hands it to everything that formats primary-currency money.
class CurrencyCatalog final
{
public:
    // Starts with pesos as the primary currency.
    CurrencyCatalog();

    static const Currency &mxn();
    static const Currency &usd();
    static const std::vector<Currency> &builtIn();
    // The code is trimmed and upper-cased first; a code that is not built in gives nothing.
    static std::optional<Currency> byCode(const QString &code);
    // Like byCode, but a code that is not built in gives pesos.
    static Currency resolve(const QString &code);

    const Currency &usePrimary(const QString &code);
    const Currency &primary() const { return _primary; }
    QString primarySymbol() const { return _primary.symbol; }

private:
    Currency _primary;
};
