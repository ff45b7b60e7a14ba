#pragma once

#include "domain/base/timestamp.h"
#include "domain/catalog/product.h"
#include "domain/catalog/product_draft.h"
#include "domain/sale/tax_rate.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

// What a stock button of the drawer asks the products module to start.
enum class ProductStockAction {
    adjust,
    receive,
    count,
};

// Owned by the products screen and shared by every drawer it opens: the tab chosen in one product
// stays chosen in the next, and the screen asks the drawer on show about unsaved edits.
struct DrawerLink
{
    QString tab = QStringLiteral("general");
    std::function<bool()> hasUnsavedChanges{};
    // The drawer whose question the link holds.
    const void *queryOwner = nullptr;
};

struct DrawerTab
{
    QString id;
    QString label;
    std::optional<int> badge{};
};

// The drawer's editing state: field texts as typed, and the choices of its selects.
struct DrawerFields
{
    QString name;
    QString code;
    QString price;
    QString cost;
    QString wholesale;
    QString wholesaleFrom;
    QString minimum;
    QString note;
    std::optional<QString> department;
    QString unit;
    bool requiresId = false;
    // None is the store's rate.
    std::optional<TaxRate> tax;
    // Set once a photo was chosen ("" when it was removed).
    std::optional<QString> newPhotoDigest;
};

DrawerFields drawerFieldsOf(const Product &product);

// "25.50" for 2550; empty for 0 and below.
QString drawerMoneyText(qint64 cents);
// Typed money in cents; what does not read as a finite number reads as 0.
qint64 readDrawerMoney(const QString &text);
double readDrawerQuantity(const QString &text);
// The product's own rate: exempt, or its basis points; none means the store's rate.
std::optional<TaxRate> ownTaxRateOf(const Product &product);

bool hasUnsavedChanges(const DrawerFields &fields, const Product &product);
// The first reason "Guardar" cannot save; none without unsaved changes. A price that is not above
// zero is refused as the product form refuses it, so the drawer never stores a free product.
std::optional<QString> drawerProblem(const DrawerFields &fields, const Product &product);
// "28 %", or "—" while price or cost is missing.
QString drawerMarginText(const DrawerFields &fields);
ProductDraft drawerDraft(const DrawerFields &fields, const Product &product);
// Built from the product as stored, with its catalogue prices, so deactivating never moves a price.
ProductDraft deactivationDraft(const Product &product);

std::vector<DrawerTab> drawerTabs(bool hasStock, bool suppliersOn, int promotionCount);
// The link's tab when the drawer offers it, else "general"; the link keeps its value either way.
QString selectedDrawerTab(const std::vector<DrawerTab> &tabs, const QString &linkTab);
QString drawerTabText(const DrawerTab &tab);

QString quantityText(double quantity);
// How long the stock lasts at the rate of the last two weeks.
QString coverageText(std::optional<double> stock, double dailyRate);
QString dailyRateText(const Product &product, double dailyRate);

// "venció", "caduca hoy", "en 1 día", "en 5 días", or "—" without expiry.
QString lotExpiryText(const std::optional<QDate> &expiry, const QDate &today);
// Fewer than four whole days until the lot's expiry (midnight local time), or already past.
bool lotExpiresSoon(const std::optional<QDate> &expiry, const QDateTime &now);
// "Hoy 9:05 a. m.", "Ayer" or "5 ene", in local time.
QString movementTimeText(Timestamp at, const QDateTime &now);
// "+2.5" or "-1".
QString movementDeltaText(double delta);
