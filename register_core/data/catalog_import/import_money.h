#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

// A money text read the one way the catalogue's tools read it: an import file's cells and the
// amounts the owner types in the kit editor and the bulk change.
struct ImportMoney
{
    // None for blank, unreadable, beyond what cents can hold, or refused for a word beside it.
    std::optional<qint64> cents;
    // When a word beside the figure is not the shop's own money, why, to follow the field's name:
    // "en otra moneda (USD): captúralo en pesos". Empty when the figure itself is the fault.
    QString refusal;
};

// "$12,50" is 1250, "1,299.00" is 129900, "$12.50 MXN" and "MXN$ 12.50" are 1250, "50 centavos"
// is 50, "1.299,00" is refused; "USD 10", "10 dll" and "10 aprox" are refused with their reason.
ImportMoney readImportMoney(const QString &text);
// The cents of readImportMoney.
std::optional<qint64> importCents(const QString &text);
// A price the owner types in the catalogue's tools: its cents when above 0.
std::optional<qint64> typedPriceCents(const ImportMoney &money);
// The sentence that refuses a typed price for a word beside its figure ("Precio en otra moneda
// (USD): captúralo en pesos."); empty when the word is not what refused it.
QString typedPriceRefusal(const ImportMoney &money);

// The figure of a cell without the decoration other programs export around it: blanks (no-break
// ones too) and currency signs anywhere, letters before it, letters and points after it
// ("$12.50 MXN", "12.50 M.N.", "12 pzas" give 12.50, 12.50 and 12). Letters inside the figure stay,
// so "1e5" is not misread as 15.
QString figureOf(const QString &cell);
