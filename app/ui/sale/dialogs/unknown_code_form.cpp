/*
 * Turns the typed fields of the unknown-code dialog into a draft or a complaint. draft() checks
 * the name first and the price second, so one complaint stands at a time, and finish() joins a
 * passed draft to the choice between selling once and saving. The other numbers never block the
 * draft: text that does not read counts as 0.
 */
#include "ui/sale/dialogs/unknown_code_form.h"

#include "domain/base/typed_number.h"

#include <cmath>

namespace {

constexpr double defaultWholesaleFrom = 12;

} // namespace

qint64 typedCents(const QString &text)
{
    return parseMoneyInput(text).value_or(0);
}

double fieldQuantity(const QString &text)
{
    const TypedNumber read = readTypedNumber(text);
    return read.value && std::isfinite(*read.value) ? *read.value : 0;
}

UnknownCodeForm::UnknownCodeForm(std::optional<BaseCatalogEntry> entry, bool wholesale, bool inventory)
    : _entry(std::move(entry))
    , _wholesale(wholesale)
    , _inventory(inventory)
{
    // A known entry fills in the name beforehand, which lets draft() pass with just a price typed.
    if (_entry) {
        name = _entry->description;
        if (!_entry->department.trimmed().isEmpty()) {
            department = _entry->department;
        }
    }
}

QString UnknownCodeForm::extrasLabel() const
{
    return _wholesale && _inventory ? QStringLiteral("Agregar costo, mayoreo y existencia")
                                    : QStringLiteral("Agregar costo");
}

std::optional<UnknownCodeDraft> UnknownCodeForm::draft()
{
    const QString description = name.trimmed();
    if (description.isEmpty()) {
        _error = QStringLiteral("Falta el nombre del producto.");
        return std::nullopt;
    }
    const qint64 cents = typedCents(price);
    // Unreadable text and a typed 0 both arrive as 0, so they get the same question.
    if (cents <= 0) {
        _error = QStringLiteral("¿En cuánto lo vendes?");
        return std::nullopt;
    }
    UnknownCodeDraft made;
    made.description = description;
    made.price = cents;
    made.cost = typedCents(cost);
    const qint64 wholesaleCents = _wholesale ? typedCents(wholesalePrice) : 0;
    // Without a wholesale price the starting quantity is ignored. With 900 cents and a quantity
    // that reads as 0, wholesale starts at 12.
    if (wholesaleCents > 0) {
        const double from = fieldQuantity(wholesaleFrom);
        made.wholesalePrice = wholesaleCents;
        made.wholesaleMinQuantity = from > 0 ? from : defaultWholesaleFrom;
    }
    made.minStock = _inventory ? fieldQuantity(minStock) : 0;
    if (department && !department->trimmed().isEmpty()) {
        made.department = department;
    }
    return made;
}

std::optional<UnknownCodeResult> UnknownCodeForm::finish(bool save)
{
    std::optional<UnknownCodeDraft> made = draft();
    if (!made) {
        return std::nullopt;
    }
    return UnknownCodeResult{.draft = std::move(*made), .save = save};
}
