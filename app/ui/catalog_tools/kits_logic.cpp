/*
 * Turns kits into the texts and figures on screen, and holds the state of one kit being edited.
 * Quantities stay as typed until kitUnderEdit() reads them into a Kit, and cost(), margin() and
 * save() all go through it, so the figures shown and the kit saved come from the same reading.
 * save() works in a fixed order: make the sold product if it is new, save the kit, then bring the
 * product's cost in line with it.
 */
#include "ui/catalog_tools/kits_logic.h"

#include "data/catalog_import/import_money.h"
#include "data/database/failure_message.h"
#include "data/kits/kit_service.h"
#include "domain/base/errors.h"
#include "domain/base/typed_number.h"
#include "l10n/money_format.h"

#include <QStringList>

#include <cmath>

QString kitsSubtitle(int count)
{
    return groupedCount(count) + QLatin1Char(' ')
           + (count == 1 ? QStringLiteral("producto compuesto") : QStringLiteral("productos compuestos"));
}

QString kitQuantityText(double quantity)
{
    // The limit keeps the cast within qint64, in a range where a double holds whole numbers
    // exactly: 2.0 gives "2". Infinity and NaN fail this test and go to the line below.
    if (quantity == std::floor(quantity) && std::abs(quantity) < 1e15) {
        return QString::number(static_cast<qint64>(quantity));
    }
    // Twelve significant digits drop binary noise: 0.1 + 0.2 reads "0.3".
    return QString::number(quantity, 'g', 12);
}

double readKitQuantity(const QString &text)
{
    const TypedNumber typed = readTypedQuantity(text);
    return typed.value.value_or(0);
}

QString kitComponentsLine(const Kit &kit, const ProductById &products)
{
    QStringList parts;
    for (const KitComponent &component : kit.components) {
        const std::optional<Product> product = products(component.productId);
        parts.append(kitQuantityText(component.quantity) + QStringLiteral(" × ")
                     + (product ? product->description : QStringLiteral("¿?")));
    }
    return QStringLiteral("Lleva: ") + parts.join(QStringLiteral(", "));
}

QString kitFiguresLine(const QString &cost, const std::optional<qint64> &margin,
                       const std::optional<qint64> &available)
{
    QStringList parts{QStringLiteral("Costo ") + cost};
    if (margin) {
        parts.append(QStringLiteral("ganancia %1 %").arg(*margin));
    }
    if (available) {
        parts.append(QStringLiteral("alcanza para ") + groupedCount(*available));
    }
    return parts.join(QStringLiteral(" · "));
}

KitEditorLogic::KitEditorLogic(KitEditorInputs inputs, std::optional<Kit> kit,
                               std::optional<Product> withComponent)
    : _inputs(std::move(inputs))
    , _editing(kit.has_value())
{
    // A given kit wins over withComponent. When its product is not found, _sold stays empty and
    // save() refuses until a product is picked.
    if (kit) {
        _sold = _inputs.product(kit->productId);
        for (const KitComponent &component : kit->components) {
            if (std::optional<Product> product = _inputs.product(component.productId)) {
                _lines.push_back({std::move(*product), kitQuantityText(component.quantity)});
            }
        }
    } else if (withComponent) {
        _lines.push_back({std::move(*withComponent), QStringLiteral("1")});
    }
}

void KitEditorLogic::addComponent(const Product &product)
{
    // A repeated pick leaves the line as it is: a typed "2" stays "2" and does not become 3.
    for (const KitLine &line : _lines) {
        if (line.product.id == product.id) {
            return;
        }
    }
    _lines.push_back({product, QStringLiteral("1")});
}

void KitEditorLogic::removeLine(int index)
{
    // Later lines move down by one, so an index taken before the removal no longer fits them.
    if (index >= 0 && index < static_cast<int>(_lines.size())) {
        _lines.erase(_lines.begin() + index);
    }
}

void KitEditorLogic::setQuantity(int index, const QString &text)
{
    if (index >= 0 && index < static_cast<int>(_lines.size())) {
        _lines[static_cast<std::size_t>(index)].quantity = text;
    }
}

Kit KitEditorLogic::kitUnderEdit() const
{
    // The id is empty until a product is chosen, which is enough for cost(); save() checks _sold
    // before it uses this kit.
    Kit kit{.productId = _sold ? _sold->id : QString(), .components = {}, .active = true};
    for (const KitLine &line : _lines) {
        kit.components.push_back({line.product.id, readKitQuantity(line.quantity)});
    }
    return kit;
}

qint64 KitEditorLogic::cost() const
{
    return _inputs.service->cost(kitUnderEdit());
}

std::optional<qint64> KitEditorLogic::margin() const
{
    const qint64 kitCost = cost();
    // Without a cost there is no margin, and costLine() then leaves that part out.
    if (kitCost <= 0) {
        return std::nullopt;
    }
    qint64 price = 0;
    if (_sold) {
        price = _sold->price;
    } else if (const std::optional<qint64> typed = typedPriceCents(readImportMoney(newPrice))) {
        price = *typed;
    }
    return marginPercentOf(kitCost, price);
}

QString KitEditorLogic::costLine(const std::function<QString(qint64)> &money) const
{
    QString line = QStringLiteral("Costo de lo que lleva: ") + money(cost());
    if (const std::optional<qint64> shown = margin()) {
        line += QStringLiteral(" · ganancia %1 %").arg(*shown);
    }
    return line;
}

bool KitEditorLogic::save()
{
    if (_saving) {
        return false;
    }
    _saving = true;
    // Every return from here on has to go through done(); otherwise _saving stays set and later
    // presses are ignored.
    const auto done = [this](bool saved) {
        _saving = false;
        return saved;
    };
    _error.reset();
    if (!_sold && _newMode) {
        const ImportMoney typed = readImportMoney(newPrice);
        const std::optional<qint64> price = typedPriceCents(typed);
        if (newName.trimmed().isEmpty() || !price) {
            // What is wrong with the price text is told first, even if the name is empty too; the
            // general message covers the rest.
            const QString refusal = typedPriceRefusal(typed);
            _error = refusal.isEmpty() ? QStringLiteral("Escribe el nombre y el precio del kit.") : refusal;
            return done(false);
        }
        try {
            // The product stays in the catalogue whatever happens to the kit: a second press
            // saves the kit on it rather than making another.
            _sold = _inputs.create(newName.trimmed(), *price);
        } catch (const std::exception &error) {
            _error = failureMessageOf(error);
            return done(false);
        }
    }
    if (!_sold) {
        _error = QStringLiteral("Escoge qué producto se vende como kit.");
        return done(false);
    }
    try {
        const Kit saved = _inputs.service->save(kitUnderEdit());
        const qint64 kitCost = _inputs.service->cost(saved);
        // The product is written only when its cost differs: 4000 against a kit cost of 4550 is
        // saved, 4550 against 4550 is not. _sold changes after the write, so if that fails the
        // next press tries again.
        if (kitCost != _sold->cost) {
            Product costed = *_sold;
            costed.cost = kitCost;
            _inputs.save(costed, std::nullopt);
            _sold = costed;
        }
    } catch (const std::exception &error) {
        _error = failureMessageOf(error);
        return done(false);
    }
    return done(true);
}
