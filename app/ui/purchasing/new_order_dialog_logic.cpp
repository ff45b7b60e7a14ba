/*
 * Decides what a new purchase order contains, apart from widgets. pick turns a supplier into rows,
 * type changes one row's text, and figures derives cost, quantity and amount on demand instead of
 * storing them. total and submit both go through figures, so the sum and the order lines follow
 * the same rules as the row on screen.
 */
#include "ui/purchasing/new_order_dialog_logic.h"

#include "domain/base/typed_number.h"
#include "domain/suppliers/purchase_order.h"

#include <QSet>

#include <cmath>

NewOrderLogic::NewOrderLogic(NewOrderInputs inputs)
    : _inputs(std::move(inputs))
{
    if (_inputs.preselected) {
        pick(*_inputs.preselected);
    }
}

void NewOrderLogic::pick(const QString &supplierId)
{
    // Clearing first means an unknown id leaves nothing picked and no rows.
    _picked.reset();
    _rows.clear();
    for (const Supplier &supplier : _inputs.suppliers) {
        if (supplier.id == supplierId) {
            _picked = supplier;
        }
    }
    if (!_picked) {
        return;
    }
    QHash<QString, qint64> quantities =
        _inputs.suggestionsFor ? _inputs.suggestionsFor(supplierId) : QHash<QString, qint64>();
    // Given quantities are inserted over suggested ones: with 12 suggested and 5 given, the row
    // starts at 5.
    for (const auto &[productId, quantity] : _inputs.initialQuantities) {
        quantities.insert(productId, quantity);
    }
    QSet<QString> listed;
    const auto add = [&](const QString &productId) {
        if (listed.contains(productId)) {
            return;
        }
        listed.insert(productId);
        const auto found = quantities.constFind(productId);
        _rows.push_back(
            {productId, found != quantities.constEnd() ? QString::number(*found) : QStringLiteral("0")});
    };
    for (const QString &productId : _picked->productIds) {
        add(productId);
    }
    // Given products the supplier does not list come after its own; add skips those already there.
    for (const auto &initial : _inputs.initialQuantities) {
        add(initial.first);
    }
}

void NewOrderLogic::type(std::size_t row, const QString &text)
{
    if (row < _rows.size()) {
        _rows[row].text = text;
    }
}

NewOrderFigures NewOrderLogic::figures(std::size_t row) const
{
    NewOrderFigures figures;
    if (row >= _rows.size() || !_picked) {
        return figures;
    }
    const NewOrderRow &typed = _rows[row];
    const std::optional<Product> product = _inputs.product ? _inputs.product(typed.productId) : std::nullopt;
    const std::optional<qint64> last =
        _inputs.lastCost ? _inputs.lastCost(_picked->id, typed.productId) : std::nullopt;
    figures.description = product ? product->description : typed.productId;
    // A known last cost wins even when it is 0; the catalogue's cost counts only if there is none.
    figures.unitCost = last ? *last : product ? product->cost : 0;
    figures.quantity = orderedQuantity(typed.text);
    figures.amount = lineAmount(figures.unitCost, figures.quantity);
    return figures;
}

qint64 NewOrderLogic::total() const
{
    qint64 total = 0;
    for (std::size_t row = 0; row < _rows.size(); ++row) {
        total += figures(row).amount;
    }
    return total;
}

std::optional<NewOrderResult> NewOrderLogic::submit() const
{
    if (!_picked) {
        return std::nullopt;
    }
    NewOrderResult result{{}, _picked->id};
    for (std::size_t row = 0; row < _rows.size(); ++row) {
        const NewOrderFigures line = figures(row);
        // A row left at 0 is dropped, and an order with no lines at all becomes none.
        if (line.quantity > 0) {
            result.lines.push_back({_rows[row].productId, line.description, line.quantity, line.unitCost,
                                    std::nullopt, std::nullopt});
        }
    }
    if (result.lines.empty()) {
        return std::nullopt;
    }
    return result;
}

double orderedQuantity(const QString &text)
{
    const TypedNumber read = readTypedNumber(text.trimmed());
    // The finite test is needed because infinity would pass the test above zero; a value of -3, or
    // none, gives 0.
    return read.value && std::isfinite(*read.value) && *read.value > 0 ? *read.value : 0;
}
