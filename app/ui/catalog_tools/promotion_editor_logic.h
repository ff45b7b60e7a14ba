#pragma once

#include "data/stock/stock_types.h"
#include "domain/catalog/product.h"
#include "domain/catalog/promotion.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

// The promotion editor speaks the language in force: Spanish, or English.
class PromotionTexts final
{
public:
    explicit PromotionTexts(bool spanish = true)
        : _spanish(spanish)
    {
    }

    bool isSpanish() const { return _spanish; }
    QString pick(const char *spanish, const char *english) const
    {
        return QString::fromUtf8(_spanish ? spanish : english);
    }

    QString ruleMessage(PromotionRule rule) const;

private:
    bool _spanish;
};

// What the margin line says: the per-piece price against the cost, in red when it loses.
struct PromotionMarginLine
{
    QString text;
    bool loses = false;
};

// The loss question of an add whose per-piece price is under the cost.
struct PromotionLossQuestion
{
    QString title;
    QString message;
};

// The promotion being typed into the editor and everything worked out of it: the entered promotion,
// its check, its example, its margin line and whether adding it asks about a loss. Quantities and
// prices are read as every typed number of the register is ("3,5" is 3.5, "$50" is 5000 cents), to
// at most two decimals.
class PromotionEditorLogic final
{
public:
    PromotionEditorLogic(Product product, PromotionTexts texts, std::function<QString(qint64)> moneyText);

    const Product &product() const { return _product; }
    const PromotionTexts &texts() const { return _texts; }
    PromotionKind kind() const { return _kind; }
    void setKind(PromotionKind kind) { _kind = kind; }
    void setQuantityText(const QString &text) { _quantityText = text; }
    void setPriceText(const QString &text) { _priceText = text; }

    std::optional<double> quantity() const;
    std::optional<qint64> price() const;
    // The promotion the fields give, with the given id; none without a quantity or a price.
    std::optional<Promotion> entered(const QString &id = {}) const;
    // What keeps the entered promotion from being added, in words; none when it can be added.
    std::optional<QString> problem() const;
    // "3 piezas pagan $50.00 MXN en vez de $60.00 MXN", only for a promotion that passes the check.
    std::optional<QString> example() const;
    // For a product with a cost, once both fields give a number (checked or not).
    std::optional<PromotionMarginLine> marginLine() const;
    // What one piece sells at under the entered promotion.
    qint64 perPiecePrice(const Promotion &promotion) const;
    // The question an add asks before recording a promotion that sells under the cost; none when the
    // product has no cost, the piece is not under it, or the product has stock about to expire.
    std::optional<PromotionLossQuestion> lossQuestion(const Promotion &promotion, bool nearExpiry) const;

    // Texts that depend only on the kind and the product.
    QString quantityLabel() const;
    QString priceLabel() const;
    QString quantitySuffix() const;
    QString bundlePillLabel() const;
    QString volumePillLabel() const;
    QString addLabel() const;
    // "Apagada" or "Se aplica sola al cobrar".
    QString rowSubtitle(const Promotion &promotion) const;

private:
    qint64 regularTotal(double quantity) const;

    Product _product;
    PromotionTexts _texts;
    std::function<QString(qint64)> _moneyText;
    PromotionKind _kind = PromotionKind::bundle;
    QString _quantityText;
    QString _priceText;
};

// True when some open lot of the product still holds stock and expires within 30 days of `now`
// (already expired lots included); lots without an expiry never count.
bool hasStockNearExpiry(const std::vector<StockLot> &lots, const QDateTime &now);
