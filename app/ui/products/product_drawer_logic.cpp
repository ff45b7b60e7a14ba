/*
 * Turns a stored product into the drawer's editable texts, reads those texts back as amounts, and
 * decides whether an edit exists and can be saved. drawerFieldsOf starts the trip and drawerDraft
 * ends it, with hasUnsavedChanges comparing the two sides in between, so a text written here has
 * to parse back to the value it came from. drawerProblem relies on that comparison and stays
 * silent on an untouched product. The remaining functions build the tab list and the short Spanish
 * texts for stock, expiry and movements. No function keeps state between calls, and the current
 * time is passed in.
 */
#include "ui/products/product_drawer_logic.h"

#include "domain/base/typed_number.h"
#include "domain/catalog/unit_quantity.h"

#include <QStringList>
#include <QTimeZone>

#include <cmath>

namespace {

const QString formsPriceMessage = QStringLiteral("Falta el precio de venta.");

QString trimmedOr(const std::optional<QString> &text)
{
    return text.value_or(QString()).trimmed();
}

} // namespace

DrawerFields drawerFieldsOf(const Product &product)
{
    DrawerFields fields;
    fields.name = product.description;
    fields.code = product.code;
    fields.price = drawerMoneyText(product.price);
    fields.cost = drawerMoneyText(product.cost);
    fields.wholesale = drawerMoneyText(product.wholesalePrice.value_or(0));
    fields.wholesaleFrom =
        product.wholesaleMinQuantity > 0 ? quantityText(product.wholesaleMinQuantity) : QString();
    fields.minimum = product.minStock > 0 ? quantityText(product.minStock) : QString();
    fields.note = product.note.value_or(QString());
    fields.department = product.department;
    fields.unit = product.unit;
    fields.requiresId = product.requiresId;
    fields.tax = ownTaxRateOf(product);
    return fields;
}

QString drawerMoneyText(qint64 cents)
{
    if (cents <= 0) {
        return {};
    }
    // The padding keeps the cents two digits wide: 2505 splits into 25 and 5 and reads "25.05",
    // not "25.5".
    return QStringLiteral("%1.%2").arg(cents / 100).arg(cents % 100, 2, 10, QLatin1Char('0'));
}

qint64 readDrawerMoney(const QString &text)
{
    const TypedNumber number = readTypedNumber(text);
    // An infinite value has no defined result in llround, so it is turned away together with
    // unreadable text.
    if (!number.value || !std::isfinite(*number.value)) {
        return 0;
    }
    // Rounding protects the last cent: 19.99 * 100 falls just below 1999 in binary, and plain
    // truncation would give 1998. A minus sign survives, which is why some callers clamp the
    // result at 0.
    return std::llround(*number.value * 100);
}

double readDrawerQuantity(const QString &text)
{
    const TypedNumber number = readTypedNumber(text);
    return number.value && std::isfinite(*number.value) ? *number.value : 0;
}

std::optional<TaxRate> ownTaxRateOf(const Product &product)
{
    // Exemption is tested first, so it wins over a rate stored on the same product.
    if (product.taxExempt) {
        return TaxRate::of(0, true);
    }
    if (product.taxRate) {
        return TaxRate::of(*product.taxRate);
    }
    return std::nullopt;
}

bool hasUnsavedChanges(const DrawerFields &fields, const Product &product)
{
    // Amounts are compared after parsing, so retyping "25.50" as "25.5" is no edit. A missing
    // department equals an empty one, and a photo digest counts as a change even when it is "",
    // the mark of a removed photo.
    return fields.name.trimmed() != product.description || fields.code.trimmed() != product.code
           || std::max<qint64>(readDrawerMoney(fields.price), 0) != product.price
           || std::max<qint64>(readDrawerMoney(fields.cost), 0) != product.cost
           || readDrawerMoney(fields.wholesale) != product.wholesalePrice.value_or(0)
           || readDrawerQuantity(fields.wholesaleFrom) != product.wholesaleMinQuantity
           || readDrawerQuantity(fields.minimum) != product.minStock
           || fields.department.value_or(QString()) != product.department.value_or(QString())
           || fields.unit != product.unit || fields.tax != ownTaxRateOf(product)
           || fields.requiresId != product.requiresId || fields.note.trimmed() != trimmedOr(product.note)
           || fields.newPhotoDigest.has_value();
}

std::optional<QString> drawerProblem(const DrawerFields &fields, const Product &product)
{
    // An untouched product is not judged, so one already stored without a price can be opened
    // without a complaint. After that the order of the tests decides which message shows when
    // several apply.
    if (!hasUnsavedChanges(fields, product)) {
        return std::nullopt;
    }
    if (fields.name.trimmed().isEmpty()) {
        return QStringLiteral("El nombre no puede quedar vacío.");
    }
    if (fields.code.trimmed().isEmpty()) {
        return QStringLiteral("El código no puede quedar vacío.");
    }
    // The test sees rounded cents, so a typed 0.004 becomes 0 and is refused.
    if (readDrawerMoney(fields.price) < 1) {
        return formsPriceMessage;
    }
    return std::nullopt;
}

QString drawerMarginText(const DrawerFields &fields)
{
    const qint64 price = readDrawerMoney(fields.price);
    const qint64 cost = readDrawerMoney(fields.cost);
    // This also keeps a zero price out of the division below.
    if (price < 1 || cost < 1) {
        return QStringLiteral("—");
    }
    // The margin is a share of the price, not of the cost: 2500 and 1800 give 700 * 100 / 2500 =
    // 28. A cost above the price gives a negative figure, such as -50 for 1000 and 1500.
    const double margin = static_cast<double>(price - cost) * 100.0 / static_cast<double>(price);
    return QString::number(std::llround(margin)) + QStringLiteral(" %");
}

// Nothing is validated here; an empty name or a missing price is caught by drawerProblem, which
// has to be asked first.
ProductDraft drawerDraft(const DrawerFields &fields, const Product &product)
{
    ProductDraft draft;
    draft.id = product.id;
    draft.code = fields.code.trimmed();
    draft.description = fields.name.trimmed();
    draft.price = readDrawerMoney(fields.price);
    draft.cost = std::max<qint64>(readDrawerMoney(fields.cost), 0);
    const qint64 wholesale = readDrawerMoney(fields.wholesale);
    // Without a wholesale price the quantity typed beside it is dropped too, since it means
    // nothing alone.
    if (wholesale >= 1) {
        draft.wholesalePrice = wholesale;
        draft.wholesaleMinQuantity = readDrawerQuantity(fields.wholesaleFrom);
    }
    draft.unit = fields.unit;
    if (!fields.department.value_or(QString()).isEmpty()) {
        draft.department = fields.department;
    }
    draft.minStock = readDrawerQuantity(fields.minimum);
    // There are three cases: no choice leaves the rate unset so the store's applies, exempt sets
    // only the flag below, and an own rate stores its basis points.
    if (fields.tax && !fields.tax->exempt) {
        draft.taxRate = fields.tax->basisPoints;
    }
    draft.taxExempt = fields.tax && fields.tax->exempt;
    draft.imageSha256 = fields.newPhotoDigest;
    draft.requiresId = fields.requiresId;
    draft.note = fields.note.trimmed();
    // A draft made from the fields is active whatever the stored product was; switching one off
    // goes through deactivationDraft.
    draft.active = true;
    draft.continueToStock = false;
    return draft;
}

ProductDraft deactivationDraft(const Product &product)
{
    ProductDraft draft = draftOf(product);
    draft.active = false;
    return draft;
}

std::vector<DrawerTab> drawerTabs(bool hasStock, bool suppliersOn, int promotionCount)
{
    // "general" must stay in the list unconditionally, because selectedDrawerTab falls back to it.
    std::vector<DrawerTab> tabs{{QStringLiteral("general"), QStringLiteral("General")},
                                {QStringLiteral("price"), QStringLiteral("Precio")}};
    if (hasStock) {
        tabs.push_back({QStringLiteral("stock"), QStringLiteral("Inventario")});
    }
    if (suppliersOn) {
        tabs.push_back({QStringLiteral("suppliers"), QStringLiteral("Proveedores")});
    }
    tabs.push_back({QStringLiteral("promos"), QStringLiteral("Promociones"),
                    promotionCount > 0 ? std::optional<int>(promotionCount) : std::nullopt});
    return tabs;
}

QString selectedDrawerTab(const std::vector<DrawerTab> &tabs, const QString &linkTab)
{
    for (const DrawerTab &tab : tabs) {
        if (tab.id == linkTab) {
            return linkTab;
        }
    }
    return QStringLiteral("general");
}

QString drawerTabText(const DrawerTab &tab)
{
    return tab.badge ? tab.label + QStringLiteral(" · ") + QString::number(*tab.badge) : tab.label;
}

QString quantityText(double quantity)
{
    if (quantity == std::round(quantity)) {
        // Adding 0.0 turns a negative zero into a plain one, so the text never reads "-0".
        return QString::number(quantity + 0.0, 'f', 0);
    }
    return trimmedQuantityText(quantity, 3);
}

QString coverageText(std::optional<double> stock, double dailyRate)
{
    if (!stock) {
        return QStringLiteral("—");
    }
    if (*stock <= 0) {
        return QStringLiteral("Agotado");
    }
    // A zero rate is caught before the division and reads as long coverage. With 12 in stock and
    // 2.5 a day the result is "4.8 días"; exactly 30 days still prints as a number.
    if (dailyRate <= 0 || *stock / dailyRate > 30) {
        return QStringLiteral("+30 días");
    }
    return QString::number(*stock / dailyRate, 'f', 1) + QStringLiteral(" días");
}

QString dailyRateText(const Product &product, double dailyRate)
{
    return QString::number(dailyRate, 'f', 1) + QLatin1Char(' ') + unitShortOf(product.unit);
}

QString lotExpiryText(const std::optional<QDate> &expiry, const QDate &today)
{
    if (!expiry) {
        return QStringLiteral("—");
    }
    const qint64 days = today.daysTo(*expiry);
    if (days < 0) {
        return QStringLiteral("venció");
    }
    if (days == 0) {
        return QStringLiteral("caduca hoy");
    }
    return QStringLiteral("en %1 %2")
        .arg(days)
        .arg(days == 1 ? QStringLiteral("día") : QStringLiteral("días"));
}

bool lotExpiresSoon(const std::optional<QDate> &expiry, const QDateTime &now)
{
    if (!expiry) {
        return false;
    }
    // The lot ends at the midnight that opens its expiry date, in the zone of now. At 3 days 23
    // hours the division gives 3 and the lot counts as soon; at 4 full days it does not. A past
    // date gives a negative number of seconds and therefore counts.
    const QDateTime end(*expiry, QTime(0, 0), now.timeZone());
    const qint64 seconds = now.secsTo(end);
    return seconds / 86400 <= 3; // whole days, toward zero
}

QString movementTimeText(Timestamp at, const QDateTime &now)
{
    static const char *const months[] = {"ene", "feb", "mar", "abr", "may", "jun",
                                         "jul", "ago", "sep", "oct", "nov", "dic"};
    const QDateTime local = at.toDateTime().toLocalTime();
    // Both moments are converted to local time first, so "Hoy" and "Ayer" follow the local
    // calendar and not a 24-hour span.
    const QDate today = now.toLocalTime().date();
    if (local.date() == today) {
        const int hour = local.time().hour();
        // Hours 0 and 12 both show as 12, so 0:05 reads "12:05 a. m." and 13:05 reads "1:05 p.
        // m.".
        const int clockHour = hour % 12 == 0 ? 12 : hour % 12;
        return QStringLiteral("Hoy %1:%2 %3")
            .arg(clockHour)
            .arg(local.time().minute(), 2, 10, QLatin1Char('0'))
            .arg(hour < 12 ? QStringLiteral("a. m.") : QStringLiteral("p. m."));
    }
    if (local.date() == today.addDays(-1)) {
        return QStringLiteral("Ayer");
    }
    return QStringLiteral("%1 %2")
        .arg(local.date().day())
        .arg(QLatin1String(months[local.date().month() - 1]));
}

QString movementDeltaText(double delta)
{
    // Only the plus is added by hand; a negative number brings its own sign and zero gets none.
    return delta > 0 ? QLatin1Char('+') + quantityText(delta) : quantityText(delta);
}
