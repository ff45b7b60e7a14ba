/*
 * Holds the texts and choices of the product form and turns them into a draft. The constructor
 * loads an existing product into text fields, or starts a new one and fills it from its code.
 * After that the edit methods keep the fields in step: cost and margin produce the price, while a
 * typed price produces the margin. A changed code runs fillFromCode, which may also decide the id
 * the draft is saved under. save() reads the texts back into numbers and returns either a draft or
 * an error.
 */
#include "ui/products/product_form_logic.h"

#include "domain/base/typed_number.h"

#include <cmath>

namespace {

constexpr qint64 defaultMargin = 30;
// Saved with a wholesale price whose own minimum quantity is blank, unreadable or not above zero.
constexpr double defaultWholesaleFrom = 12;

} // namespace

ProductFormLogic::ProductFormLogic(ProductFormInputs inputs)
    : _inputs(std::move(inputs))
{
    if (const std::optional<Product> &product = _inputs.product) {
        _ownId = product->id;
        _fields.code = product->code;
        _fields.description = product->description;
        _fields.cost = product->cost > 0 ? moneyText(product->cost) : QString();
        _fields.price = product->price > 0 ? moneyText(product->price) : QString();
        _fields.wholesale =
            product->wholesalePrice.value_or(0) > 0 ? moneyText(*product->wholesalePrice) : QString();
        _fields.wholesaleFrom =
            product->wholesaleMinQuantity > 0 ? quantityText(product->wholesaleMinQuantity) : QString();
        _fields.minStock = product->minStock > 0 ? quantityText(product->minStock) : QString();
        // The margin is worked out from cost and price; when none can be derived the field stays
        // empty, and a later cost edit fills it.
        if (const std::optional<qint64> margin = marginPercentOf(product->cost, product->price)) {
            _fields.margin = QString::number(*margin);
        }
        _fields.note = product->note.value_or(QString());
        _unit = product->unit;
        _department = product->department;
        // Exemption wins over a rate. With neither, the choice stays none, which stands for the
        // store's rate.
        if (product->taxExempt) {
            _taxChoice = TaxRate::byCode(QStringLiteral("exempt"));
        } else if (product->taxRate) {
            _taxChoice = TaxRate::of(*product->taxRate);
        }
        _requiresId = product->requiresId;
        _moreOpen = product->requiresId || !_fields.note.isEmpty();
        return;
    }
    _ownId = _inputs.newProductId ? _inputs.newProductId() : QString();
    _fields.code = _inputs.initialCode.value_or(QString());
    if (!_fields.code.isEmpty()) {
        fillFromCode();
    }
}

void ProductFormLogic::editCode(const QString &text)
{
    if (text == _fields.code) {
        return;
    }
    _fields.code = text;
    fillFromCode();
}

void ProductFormLogic::editDescription(const QString &text)
{
    if (text == _fields.description) {
        return;
    }
    _fields.description = text;
    // From here on the text belongs to the person: a later code neither replaces nor clears it
    // unless it is blank.
    _autoFilled = false;
}

void ProductFormLogic::editCost(const QString &text)
{
    if (text == _fields.cost) {
        return;
    }
    _fields.cost = text;
    const qint64 cost = moneyOf(text);
    if (cost == 0) {
        return;
    }
    // A readable margin is kept. Otherwise the department's margin goes in, asked for with an
    // empty name when no department is chosen. This also guarantees the margin that
    // recomputePriceFromCost dereferences.
    if (!marginOf(_fields.margin)) {
        const qint64 margin =
            _inputs.marginFor ? _inputs.marginFor(_department.value_or(QString())) : defaultMargin;
        _fields.margin = QString::number(margin);
    }
    recomputePriceFromCost();
}

void ProductFormLogic::editMargin(const QString &text)
{
    if (text == _fields.margin) {
        return;
    }
    _fields.margin = text;
    if (moneyOf(_fields.cost) == 0 || !marginOf(text)) {
        return;
    }
    recomputePriceFromCost();
}

void ProductFormLogic::editPrice(const QString &text)
{
    if (text == _fields.price) {
        return;
    }
    _fields.price = text;
    recomputeMargin();
}

// Needs a margin that marginOf can read, since the result is dereferenced unchecked; both callers
// make sure of it. The price is written straight into the field, not through editPrice, so the
// margin just typed is not recalculated from it.
void ProductFormLogic::recomputePriceFromCost()
{
    _fields.price = moneyText(priceFromCost(moneyOf(_fields.cost), *marginOf(_fields.margin)));
    _error.reset();
}

// Leaves cost and price as typed and changes only the margin, which stays as it was when either
// amount is missing.
void ProductFormLogic::recomputeMargin()
{
    const qint64 cost = moneyOf(_fields.cost);
    const qint64 price = moneyOf(_fields.price);
    if (cost == 0 || price == 0) {
        return;
    }
    if (const std::optional<qint64> margin = marginPercentOf(cost, price)) {
        _fields.margin = QString::number(*margin);
        _error.reset();
    }
}

QList<std::pair<QString, QString>> ProductFormLogic::units() const
{
    // The key "service" is also tested in offersContinue, and "unit" is the starting value of
    // _unit, so these keys must change together.
    if (!_inputs.allUnits) {
        return {{QStringLiteral("unit"), QStringLiteral("Por pieza")},
                {QStringLiteral("service"), QStringLiteral("Servicio")}};
    }
    return {{QStringLiteral("unit"), QStringLiteral("Por pieza")},
            {QStringLiteral("kg"), QStringLiteral("Por kilo")},
            {QStringLiteral("liter"), QStringLiteral("Por litro")},
            {QStringLiteral("service"), QStringLiteral("Servicio")}};
}

// An unpriced product with the same code comes first, then the starter catalogue. With price 0 the
// found product lends its id, description and department; with price 1500 it is a duplicate,
// reported by duplicateProduct instead.
void ProductFormLogic::fillFromCode()
{
    const QString code = _fields.code.trimmed();
    std::optional<Product> unpriced;
    if (isNew() && !code.isEmpty() && _inputs.productByCode) {
        unpriced = _inputs.productByCode(code);
        if (unpriced && unpriced->price > 0) {
            unpriced.reset();
        }
    }
    std::optional<BaseCatalogEntry> starter;
    if (!unpriced && !code.isEmpty() && _inputs.starterEntry) {
        starter = _inputs.starterEntry(code);
    }
    std::optional<QString> description;
    std::optional<QString> department;
    if (unpriced) {
        description = unpriced->description;
        department = unpriced->department;
    } else if (starter) {
        description = starter->description;
        department = starter->department;
    }
    const std::optional<QString> takenOver = unpriced ? std::optional<QString>(unpriced->id) : std::nullopt;
    // While successive codes match no unpriced product, none equals none and a picked photo
    // survives the typing.
    if (takenOver != _takenOverId) {
        _takenOverId = takenOver;
        // The photo was picked for the product the form was about to save; that id changed.
        _pickedDigest.reset();
        _pickedPhoto.reset();
    }
    // An unknown code takes back only a description that was filled in automatically.
    if (!description) {
        if (_autoFilled) {
            _fields.description.clear();
            _autoFilled = false;
        }
        return;
    }
    // With "Leche" filled in for one code, the next known code replaces it; once the person has
    // edited it, it stays. The department follows the same condition.
    if (_fields.description.trimmed().isEmpty() || _autoFilled) {
        _fields.description = *description;
        if (department && !department->isEmpty()) {
            _department = department;
        }
        _autoFilled = true;
    }
}

std::optional<Product> ProductFormLogic::duplicateProduct() const
{
    if (!isNew() || !_inputs.productByCode) {
        return std::nullopt;
    }
    const QString code = _fields.code.trimmed();
    if (code.isEmpty()) {
        return std::nullopt;
    }
    std::optional<Product> found = _inputs.productByCode(code);
    if (!found || found->price <= 0) {
        return std::nullopt;
    }
    return found;
}

std::optional<QString> ProductFormLogic::duplicateOf() const
{
    if (const std::optional<Product> found = duplicateProduct()) {
        return found->description;
    }
    return std::nullopt;
}

bool ProductFormLogic::offersContinue() const
{
    return isNew() && _inputs.offerContinue && _inputs.stockTracked && _unit != QLatin1String("service");
}

void ProductFormLogic::pickPhoto(EncodedProductImage photo)
{
    // The digest is copied before the move, which may leave the photo's members empty.
    _pickedDigest = photo.digest;
    _pickedPhoto = std::move(photo);
}

void ProductFormLogic::removePhoto()
{
    _pickedDigest = QString();
    _pickedPhoto.reset();
}

// Checks run in order and only the first failure is reported. Nothing in the fields changes, so
// the form can be corrected and saved again.
std::optional<ProductFormResult> ProductFormLogic::save(bool continueToStock)
{
    const QString code = _fields.code.trimmed();
    const QString description = _fields.description.trimmed();
    const qint64 price = moneyOf(_fields.price);
    // isNew() comes first because there is no product to compare with on a new form.
    const bool codeChanged = isNew() || code != _inputs.product->code;
    if (code.isEmpty()) {
        _error = QStringLiteral("Falta el código.");
    } else if (description.isEmpty()) {
        _error = QStringLiteral("Falta el nombre del producto.");
    } else if (price == 0) {
        _error = QStringLiteral("Falta el precio de venta.");
    } else if (codeChanged && !_takenOverId && _inputs.codeExists && _inputs.codeExists(code)) {
        _error = QStringLiteral("Ya tienes otro producto con ese código.");
    } else {
        _error.reset();
    }
    if (_error) {
        return std::nullopt;
    }
    ProductDraft draft;
    draft.id = productId();
    draft.code = code;
    draft.description = description;
    draft.price = price;
    draft.cost = moneyOf(_fields.cost);
    // When wholesale is not offered, any loaded wholesale text is ignored and both wholesale
    // members keep the draft's defaults.
    const qint64 wholesale = _inputs.wholesaleOffered ? moneyOf(_fields.wholesale) : 0;
    if (wholesale >= 1) {
        draft.wholesalePrice = wholesale;
        const double from = quantityOf(_fields.wholesaleFrom);
        draft.wholesaleMinQuantity = from > 0 ? from : defaultWholesaleFrom;
    }
    draft.unit = _unit;
    draft.department = _department;
    draft.minStock = _inputs.stockTracked ? quantityOf(_fields.minStock) : 0;
    if (_taxChoice) {
        draft.taxExempt = _taxChoice->exempt;
        if (!_taxChoice->exempt) {
            draft.taxRate = _taxChoice->basisPoints;
        }
    }
    draft.imageSha256 = _pickedDigest;
    draft.requiresId = _requiresId;
    draft.note = _fields.note.trimmed();
    draft.active = true;
    draft.continueToStock = continueToStock;
    // The photo is copied, not moved, so the form still holds it if save() is called again.
    return ProductFormResult{std::move(draft), _pickedPhoto};
}

// 1250 becomes "12.50", with a point whatever the locale.
QString ProductFormLogic::moneyText(qint64 cents)
{
    return QString::number(static_cast<double>(cents) / 100.0, 'f', 2);
}

// Fifteen significant digits hide binary rounding, so 0.1 + 0.2 shows as "0.3", and 12 shows as
// "12".
QString ProductFormLogic::quantityText(double quantity)
{
    return QString::number(quantity, 'g', 15);
}

qint64 ProductFormLogic::moneyOf(const QString &text)
{
    return parseMoneyInput(text).value_or(0);
}

double ProductFormLogic::quantityOf(const QString &text)
{
    const TypedNumber number = readTypedNumber(text);
    // Infinity and NaN count as 0, so they never reach a draft.
    return number.value && std::isfinite(*number.value) ? *number.value : 0;
}

std::optional<qint64> ProductFormLogic::marginOf(const QString &text)
{
    QString compact = text;
    // Spaces go wherever they stand, so "1 000" reads as 1000. Empty text is none, while "-5" is
    // accepted.
    compact.remove(QLatin1Char(' '));
    bool ok = false;
    const qint64 value = compact.toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}
