/*
 * Keeps the choices of a mass product change and turns them into a plan that can be previewed,
 * saved and resumed. The setters store a choice and drop the plan, so a preview does not outlive
 * the form it came from. preview() has change() check the form, reads the matching products again
 * and plans the change over them. Saving moves through two flags: beginApply() sets _asking,
 * progress() swaps it for _saving, and finishApply() clears both and keeps whatever is still to be
 * saved. The texts for the header, buttons and rows are worked out from the plan on request.
 */
#include "ui/catalog_tools/bulk_update_logic.h"

#include "data/catalog_import/import_money.h"
#include "domain/base/typed_number.h"
#include "l10n/money_format.h"

#include <cmath>

namespace {

// "$" and "%" are decoration; commas follow the one rule of typed numbers.
TypedNumber readBulkValue(const QString &text)
{
    QString plain = text.trimmed();
    // Only the percent sign is removed here, so "8%" goes on to the number reader as "8".
    plain.remove(QLatin1Char('%'));
    return readTypedNumber(plain);
}

QString departmentText(const std::optional<QString> &department)
{
    // No department and a blank name read the same in the preview.
    const QString name = department.value_or(QString()).trimmed();
    return name.isEmpty() ? QStringLiteral("Sin departamento") : name;
}

QString taxLabel(const Product &product)
{
    // The exemption is tested first, so an exempt product shows as such even when it also carries
    // a rate.
    if (product.taxExempt) {
        return QStringLiteral("Exento");
    }
    if (!product.taxRate) {
        return QStringLiteral("De la tienda");
    }
    return TaxRate::of(*product.taxRate).label;
}

} // namespace

QString productCount(int count)
{
    return groupedCount(count) + (count == 1 ? QStringLiteral(" producto") : QStringLiteral(" productos"));
}

BulkUpdateLogic::BulkUpdateLogic(Selector selector, const CurrencyCatalog &currencies)
    : _selector(std::move(selector))
    , _currencies(currencies)
{
}

void BulkUpdateLogic::invalidate()
{
    _plan.reset();
    _resultMessage.clear();
}

void BulkUpdateLogic::setSearchText(const QString &text)
{
    // filter() trims the text, so "pan" and "pan " select the same products and the cached
    // selection can stay. The plan is dropped either way.
    if (text.trimmed() != _searchText.trimmed()) {
        _selected.reset();
    }
    _searchText = text;
    invalidate();
}

void BulkUpdateLogic::setDepartmentFilter(const std::optional<QString> &department)
{
    _departmentFilter = department;
    _selected.reset();
    invalidate();
}

void BulkUpdateLogic::setProductFilter(CatalogFilter filter)
{
    _productFilter = filter;
    _selected.reset();
    invalidate();
}

void BulkUpdateLogic::setKind(BulkKind kind)
{
    _kind = kind;
    // The same digits mean something else under another kind: an 8 typed as a percentage must not
    // turn into a price of 8.
    _valueText.clear();
    _error.clear();
    invalidate();
}

void BulkUpdateLogic::setValueText(const QString &text)
{
    _valueText = text;
    invalidate();
}

void BulkUpdateLogic::setRoundTo(qint64 cents)
{
    _roundTo = cents;
    invalidate();
}

void BulkUpdateLogic::setTaxCode(const QString &code)
{
    _taxCode = code;
    invalidate();
}

void BulkUpdateLogic::setTargetDepartment(const std::optional<QString> &department)
{
    _targetDepartment = department;
    invalidate();
}

void BulkUpdateLogic::dropPlan()
{
    invalidate();
}

BulkFilter BulkUpdateLogic::filter() const
{
    return {.text = _searchText.trimmed(), .department = _departmentFilter, .filter = _productFilter};
}

// Runs the selector only when a filter change or a finished save has emptied the cache, which is
// why it is not const. Repeated calls under one filter cost nothing more.
int BulkUpdateLogic::selectedCount()
{
    if (!_selected) {
        _selected = _selector(filter());
    }
    return static_cast<int>(_selected->size());
}

QString BulkUpdateLogic::subtitle()
{
    return productCount(selectedCount()) + QStringLiteral(" en el filtro");
}

// Checks the typed value for the current kind. When it refuses, it returns none and leaves the
// reason in _error; it does not clear an earlier error, which preview() does before calling it.
std::optional<BulkChange> BulkUpdateLogic::change()
{
    const TypedNumber number = readBulkValue(_valueText);
    switch (_kind) {
    case BulkKind::price: {
        const ImportMoney typed = readImportMoney(_valueText);
        if (const std::optional<qint64> cents = typedPriceCents(typed)) {
            return SetPrice{*cents};
        }
        const QString refusal = typedPriceRefusal(typed);
        _error = refusal.isEmpty() ? QStringLiteral("Escribe el precio nuevo.") : refusal;
        return std::nullopt;
    }
    case BulkKind::pricePercent:
        // Zero would change nothing and -100 would take the whole price away, so both are refused:
        // -99.5 and 1000 pass, -100 and 1001 do not.
        if (number.value && *number.value != 0 && *number.value > -100 && *number.value <= 1000) {
            return ChangePriceByPercent{*number.value, _roundTo};
        }
        _error = QStringLiteral("Escribe cuánto sube (8) o baja (-5) en porcentaje.");
        return std::nullopt;
    case BulkKind::margin:
        // Only whole percentages pass, because the margin is stored as an integer: 30 is taken,
        // while 12.5 differs from its floor of 12 and is refused rather than cut.
        if (number.value && *number.value >= 0 && *number.value <= 1000
            && std::floor(*number.value) == *number.value) {
            return SetMargin{static_cast<qint64>(*number.value), _roundTo};
        }
        _error = QStringLiteral("Escribe la ganancia sobre el costo, de 0 a 1000.");
        return std::nullopt;
    case BulkKind::tax:
        // A code that byCode() does not know falls back to a fixed rate, so this kind never ends
        // in an error.
        return SetTax{TaxRate::byCode(_taxCode).value_or(TaxRate::of(1600))};
    case BulkKind::department:
        if (_targetDepartment) {
            // Unset means nothing was chosen yet and is refused below; an empty string is the
            // choice of no department and is passed on as nullopt.
            return SetDepartment{_targetDepartment->isEmpty() ? std::nullopt : _targetDepartment};
        }
        _error = QStringLiteral("Escoge el departamento de destino.");
        return std::nullopt;
    }
    return std::nullopt;
}

void BulkUpdateLogic::preview()
{
    _error.clear();
    const std::optional<BulkChange> built = change();
    if (!built) {
        return;
    }
    // The products as they are now: a change saved meanwhile must not be planned again.
    _selected = _selector(filter());
    _plan = planBulkChange(*_selected, *built);
    _resultMessage.clear();
}

bool BulkUpdateLogic::beginApply()
{
    // Refuses a second start while the question is open or a save runs, and a plan in which every
    // item is skipped.
    if (!_plan || _asking || _saving || changingCount() == 0) {
        return false;
    }
    _asking = true;
    return true;
}

void BulkUpdateLogic::cancelApply()
{
    _asking = false;
}

// Called with 0 to start a save and then with each new count. The 0 also wipes the count left by
// an earlier save.
void BulkUpdateLogic::progress(int done)
{
    _asking = false;
    _saving = true;
    _savedSoFar = done;
}

void BulkUpdateLogic::finishApply(const BulkApplyResult &result)
{
    _asking = false;
    _saving = false;
    _selected.reset();
    if (!result.failed()) {
        _plan.reset();
        _error.clear();
        _resultMessage = QStringLiteral("Listo: ") + groupedCount(result.saved)
                         + (result.saved == 1 ? QStringLiteral(" producto cambiado.")
                                              : QStringLiteral(" productos cambiados."));
        if (result.passedOver > 0) {
            _resultMessage +=
                QLatin1Char(' ') + groupedCount(result.passedOver)
                + (result.passedOver == 1 ? QStringLiteral(" ya no está en el catálogo y se saltó.")
                                          : QStringLiteral(" ya no están en el catálogo y se saltaron."));
        }
        return;
    }
    // What is left stays planned, so the next Apply saves the rest and not the saved ones again.
    const int total = changingCount();
    std::vector<BulkPlanItem> rest;
    int changing = 0;
    for (BulkPlanItem &item : *_plan) {
        // Relies on the changing items being handled in plan order. With 10 changing, 4 saved and
        // 1 passed over, the first 5 changing items are dropped and 5 stay; skipped items are kept
        // and do not move the counter.
        if (item.changes() && changing++ < result.saved + result.passedOver) {
            continue;
        }
        rest.push_back(std::move(item));
    }
    _plan = std::move(rest);
    _error = QStringLiteral("Se guardaron ") + groupedCount(result.saved) + QStringLiteral(" de ")
             + groupedCount(total) + QStringLiteral(". No se pudo seguir: ") + result.error;
}

int BulkUpdateLogic::changingCount() const
{
    if (!_plan) {
        return 0;
    }
    return static_cast<int>(
        std::count_if(_plan->begin(), _plan->end(), [](const BulkPlanItem &item) { return item.changes(); }));
}

int BulkUpdateLogic::skippedCount() const
{
    return _plan ? static_cast<int>(_plan->size()) - changingCount() : 0;
}

QString BulkUpdateLogic::planHeader() const
{
    QString header = groupedCount(changingCount()) + QStringLiteral(" cambian");
    if (skippedCount() > 0) {
        header += QStringLiteral(" · ") + groupedCount(skippedCount()) + QStringLiteral(" se saltan");
    }
    return header;
}

QString BulkUpdateLogic::applyLabel() const
{
    return QStringLiteral("Aplicar a ") + productCount(changingCount());
}

QString BulkUpdateLogic::confirmTitle() const
{
    return QStringLiteral("¿Cambiar ") + productCount(changingCount()) + QStringLiteral("?");
}

QString BulkUpdateLogic::savingText() const
{
    return QStringLiteral("Guardando ") + groupedCount(_savedSoFar) + QStringLiteral(" de ")
           + groupedCount(changingCount()) + QStringLiteral("…");
}

QString BulkUpdateLogic::valueOf(const Product &product) const
{
    switch (_kind) {
    case BulkKind::department:
        return departmentText(product.department);
    case BulkKind::tax:
        return taxLabel(product);
    default:
        return formatMoneyCode(product.price, _currencies);
    }
}

std::vector<BulkRowText> BulkUpdateLogic::shownRows() const
{
    std::vector<BulkRowText> rows;
    if (!_plan) {
        return rows;
    }
    int changing = 0;
    for (const BulkPlanItem &item : *_plan) {
        // The counter only moves on changing items, so skipped ones in between do not use up the
        // limit.
        if (item.changes() && changing++ < shownChanging) {
            rows.push_back({item.before.description, {}, valueOf(item.before), valueOf(item.after)});
        }
    }
    int skipped = 0;
    for (const BulkPlanItem &item : *_plan) {
        if (!item.changes() && skipped++ < shownSkipped) {
            // An item that does not change must carry its reason, since it is read here without a
            // check.
            rows.push_back({item.before.description, *item.skipReason, {}, {}});
        }
    }
    return rows;
}
