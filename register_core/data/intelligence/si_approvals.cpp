// What approving each kind of suggestion does in the business's own records, and its undo.
#include "data/catalog/catalog_sqlite.h"
#include "data/database/app_database.h"
#include "data/events/event_log.h"
#include "data/intelligence/sales_intelligence_store.h"
#include "data/intelligence/si_actions.h"
#include "data/intelligence/si_markdown.h"
#include "data/promotions/promotion_repository.h"
#include "data/stock/stock_sqlite.h"
#include "data/suppliers/purchase_order_repository.h"
#include "data/suppliers/supplier_repository.h"
#include "domain/base/clock.h"
#include "domain/base/errors.h"
#include "domain/cash/currency_catalog.h"
#include "domain/events/product_events.h"
#include "domain/suppliers/supplier_delivery.h"

#include <QStringList>

#include <cmath>

namespace {

// Counted in QString's UTF-16 units, because the title is cut before it is converted to UTF-8.
constexpr qsizetype titleLimit = 300;

QString gone()
{
    return QStringLiteral("El producto ya no está en el catálogo.");
}

// A bundle's price shared over its units, to the cent.
qint64 unitPriceOf(const Promotion &promotion)
{
    // Three units for 1000 cents give 333 each. A bundle without a positive quantity keeps its
    // whole price, which avoids a division by zero.
    if (promotion.kind == PromotionKind::bundle && promotion.quantity > 0) {
        return std::llround(static_cast<double>(promotion.price) / promotion.quantity);
    }
    return promotion.price;
}

// The branch's own prices of a product as they are now, to be put back.
ProductBranchPrice branchPricesOf(const Product &product)
{
    // With a base price of 1000, a price of 1200 is an override and is kept for the undo; a price
    // of 1000 is not, so the empty fields stand for having no branch price.
    const bool overridden = product.basePrice && product.price != *product.basePrice;
    return ProductBranchPrice{.productId = product.id,
                              .price = overridden ? std::optional<qint64>(product.price) : std::nullopt,
                              .wholesalePrice = overridden ? product.wholesalePrice : std::nullopt};
}

std::optional<Supplier> firstActiveSupplier(SupplierRepository &suppliers, const QString &productId)
{
    // The order `suppliersOf` returns decides which one is chosen. The result is empty when the
    // product has no supplier or only inactive ones.
    for (Supplier &supplier : suppliers.suppliersOf(productId)) {
        if (supplier.active) {
            return std::move(supplier);
        }
    }
    return std::nullopt;
}

} // namespace

SiApproval SiActions::approve(const SiSuggestion &suggestion, const SiApproveOptions &options)
{
    // Rights and the decided key are checked before the kind is looked at, so the per-kind methods
    // rely on both. Each of them makes its own further refusals before it opens a unit of the
    // event log.
    requireDecider();
    // Runs to its end before anything else can decide, so a key decided meanwhile is seen here.
    if (_stores.decisions.decidedKeys().contains(suggestion.key)) {
        return {QStringLiteral("Esta recomendación ya se decidió."), false};
    }
    switch (suggestion.kind) {
    case SiSuggestionKind::addProduct:
        return approveAddProduct(suggestion, options);
    case SiSuggestionKind::reprice:
        return approveReprice(suggestion, options);
    case SiSuggestionKind::reorder:
        return approveReorder(suggestion, options);
    case SiSuggestionKind::markdown:
        return approveMarkdown(suggestion, options, options.now.value_or(localNow()));
    case SiSuggestionKind::other:
        break;
    }
    // The kind `other` changes nothing in the business: the ledger row and the decision are all
    // that is recorded.
    _stores.log.recordTogether(
        [&] { recordDecision(suggestion, Decision::approved, options, std::nullopt); });
    return {QStringLiteral("Anotado."), true};
}

SiApproval SiActions::approveAddProduct(const SiSuggestion &suggestion, const SiApproveOptions &options)
{
    // An `addProduct` suggestion must carry `newProduct`, since everything below is read from it.
    const SiNewProduct &proposal = *suggestion.insight.newProduct;
    const QString productId = QString::fromStdString(proposal.productId);
    Json payload{
        {"productId", proposal.productId}, {"code", proposal.code}, {"description", proposal.description}};
    // Without a department the field is left out of the event rather than sent as null.
    if (proposal.department) {
        payload["department"] = *proposal.department;
    }
    payload["price"] = proposal.price;
    // The proposal gives no cost, so it starts at 0, and the closing message asks the person to
    // fill in cost and stock.
    payload["cost"] = 0;
    payload["unit"] = "unit";
    payload["minStock"] = 0;
    // Only a product this approval brought in is taken out again by an undo.
    const bool isNew = !_stores.catalog.findById(productId)
                       && !_stores.catalog.findByCode(QString::fromStdString(proposal.code));
    // This has to be settled before the event is applied, because afterwards the catalogue would
    // find the product. If the id or the code was already there, no restore data is kept.
    const std::optional<Json> restore =
        isNew ? std::optional<Json>(Json{{"product", payload}}) : std::nullopt;
    // The product and the decision share one unit, and the callback applies the event to the
    // catalogue as part of it.
    _stores.log.recordTogether([&] {
        _stores.record(EventType::productSaved, payload,
                       [this](const Event &event) { _stores.catalog.applyProductEvent(event); });
        recordDecision(suggestion, Decision::approved, options, std::nullopt, 0, restore);
    });
    return {QString::fromStdString(proposal.description) + QStringLiteral(" ya está en tu catálogo a ")
                + _stores.currencies.primary().formatWithCode(proposal.price)
                + QStringLiteral(". Falta capturar su costo y existencia."),
            true};
}

SiApproval SiActions::approveReprice(const SiSuggestion &suggestion, const SiApproveOptions &options)
{
    const SiInsight &insight = suggestion.insight;
    const std::optional<Product> product = _stores.catalog.findById(suggestion.productId());
    // Refused before the unit is opened, so neither a ledger row nor a decision is left behind.
    if (!product) {
        return {gone(), false};
    }
    QStringList changes;
    // Collects what an undo needs, step by step; it stays an empty object when neither promotions
    // nor the price are touched.
    Json restore = Json::object();
    _stores.log.recordTogether([&] {
        if (insight.dropPromotions) {
            const qint64 cost = _stores.stock.costFor(product->id);
            Json switchedOff = Json::array();
            for (const Promotion &promotion : _stores.promotions.activeFor(product->id)) {
                // Only promotions that sell below cost are switched off. At a unit cost of 900,
                // three for 2500 comes to 833 and goes, while three for 2700 comes to 900 and
                // stays.
                if (unitPriceOf(promotion) < cost) {
                    _stores.promotions.save(promotion.copyWith(false));
                    changes << QStringLiteral("promoción quitada");
                    // The ids are kept so that an undo can tell the promotions switched off here
                    // from others that were already off.
                    switchedOff.push_back(promotion.id.toStdString());
                }
            }
            if (!switchedOff.empty()) {
                restore["promotions"] = switchedOff;
            }
        }
        const std::optional<qint64> price =
            options.price ? options.price : std::optional<qint64>(insight.price);
        // A price chosen by the person has replaced the proposed one by now. With a base price of
        // 1000, approving 1000 sends an event without a price, while approving 1200 sends 1200.
        if (price) {
            // `product` was read before the unit began, so it still holds the prices from before
            // this change.
            restore["branchPrice"] = branchPricesOf(*product).toJson();
            // The catalogue's own price needs no branch override.
            const ProductBranchPrice change{.productId = product->id,
                                            .price = price == product->basePrice ? std::nullopt : price,
                                            .wholesalePrice = std::nullopt};
            _stores.record(EventType::productBranchPrice, change.toJson(),
                           [this](const Event &event) { _stores.catalog.applyBranchPriceEvent(event); });
            changes << QStringLiteral("precio en ") + _stores.currencies.primary().formatWithCode(*price);
        }
        std::optional<QString> reference;
        // A price test has its own reference, which goes into the decision in the place where an
        // order or promotion id goes for other kinds.
        if (insight.priceTest) {
            reference = QString::fromStdString(insight.priceTest->reference());
        }
        recordDecision(suggestion, Decision::approved, options, reference, 0, restore);
    });
    // The decision has been recorded even when nothing had to change, so the answer is still ok.
    if (changes.isEmpty()) {
        return {QStringLiteral("Anotado."), true};
    }
    return {product->description + QStringLiteral(": ") + changes.join(QStringLiteral(" y "))
                + QLatin1Char('.'),
            true};
}

SiApproval SiActions::approveReorder(const SiSuggestion &suggestion, const SiApproveOptions &options)
{
    const std::optional<Product> product = _stores.catalog.findById(suggestion.productId());
    const std::optional<Supplier> supplier =
        product ? firstActiveSupplier(_stores.suppliers, product->id) : std::nullopt;
    // A product that has left the catalogue also leaves `supplier` empty, so past this check both
    // `product` and `supplier` can be dereferenced.
    if (!supplier) {
        return {
            QStringLiteral("Este producto no tiene proveedor: agrégalo en su ficha para armar el pedido."),
            false};
    }
    const double quantity = options.quantity.value_or(suggestion.insight.reorder->quantity);
    // Written as a negated comparison so that NaN is refused along with zero and negative
    // quantities.
    if (!(quantity > 0)) {
        return {QStringLiteral("La cantidad del pedido debe ser mayor que cero."), false};
    }
    // Read once, so the order line and the ledger use the same unit cost: 2.5 units at 333 cents
    // are entered as 833, rounded from 832.5.
    const qint64 unitCost = _stores.stock.costFor(product->id);
    // Declared outside the unit because its id and number are needed after the unit has ended.
    PurchaseOrder order;
    _stores.log.recordTogether([&] {
        order = _stores.orders.create(supplier->id,
                                      {SupplierDeliveryLine{.productId = product->id,
                                                            .description = product->description,
                                                            .quantity = quantity,
                                                            .unitCost = unitCost,
                                                            .expiresAt = std::nullopt,
                                                            .lot = std::nullopt}},
                                      QStringLiteral("Sales Intelligence"));
        // What was ordered, so the weekly budget of automatic orders counts what was bought.
        recordDecision(suggestion, Decision::approved, options, order.id,
                       std::llround(quantity * static_cast<double>(unitCost)));
    });
    // Set only after the unit has returned, so if it throws, the id of the previous approval
    // stays.
    _lastReference = order.id;
    return {QStringLiteral("Orden ") + order.number + QStringLiteral(" para ") + supplier->name
                + QStringLiteral(" en borrador: revísala y envíala."),
            true};
}

SiApproval SiActions::approveMarkdown(const SiSuggestion &suggestion, const SiApproveOptions &options,
                                      const QDateTime &now)
{
    // A `markdown` suggestion must carry `promotion`; the product is looked up by the proposal's
    // own id.
    const SiPromotion &proposal = *suggestion.insight.promotion;
    // A price worked out from a product that has left the catalogue would be 0: never sell at that.
    const std::optional<Product> product =
        _stores.catalog.findById(QString::fromStdString(proposal.productId));
    if (!product) {
        return {gone(), false};
    }
    const qint64 price = options.price.value_or(proposal.promoPrice);
    // Checks the price that will really be used, so it covers a replacement from the options as
    // well as the proposal.
    if (price <= 0) {
        return {QStringLiteral("La rebaja necesita un precio mayor que cero."), false};
    }
    // The experiment succeeds when the promotion sells what would otherwise expire; without a risk of
    // expiry, half the stock.
    double target = std::max(_stores.stock.quantity(product->id), 0.0) / 2;
    // A proposal with both hours set aims at half the stock, not at expiry. Otherwise the units at
    // risk replace that half: with 40 in stock the target is 20, but 12 if 12 units would expire.
    // Negative stock counts as 0.
    if (!proposal.hourFrom || !proposal.hourTo) {
        // The store is loaded before it is asked for the risk, as approving does not depend on a
        // gathering having run first.
        _stores.intelligence.load(_stores.currencies.primary().code);
        if (const std::optional<SiExpiryRisk> risk =
                _stores.intelligence.expiryRiskOf(proposal.productId, Timestamp::fromDateTime(now))) {
            target = risk->units;
        }
    }
    Promotion promotion;
    _stores.log.recordTogether([&] {
        // The key inside the id ties the promotion to its suggestion. The helper is given the
        // proposal, not the chosen price, so the price is set on its result before saving.
        promotion = applyMarkdownSuggestion(_stores.database.connection(), proposal, *product, target,
                                            QStringLiteral("si-") + suggestion.key, now);
        promotion.price = price;
        _stores.promotions.save(promotion);
        // A markdown buys nothing, so its cost stays 0, and the promotion's id in the reference is
        // what leads back to it.
        recordDecision(suggestion, Decision::approved, options, promotion.id);
    });
    _lastReference = promotion.id;
    // Relies on the promotion having an end date, which is shown to the person as day and month.
    return {QStringLiteral("Rebaja aplicada en la sucursal hasta el %1/%2.")
                .arg(promotion.endsAt->day())
                .arg(promotion.endsAt->month()),
            true};
}

void SiActions::recordDecision(const SiSuggestion &suggestion, Decision decision,
                               const SiApproveOptions &options, const std::optional<QString> &reference,
                               qint64 cost, const std::optional<Json> &restore)
{
    const SiInsight &insight = suggestion.insight;
    const std::string insightKind(nameOf(insight.kind));
    // Callers run this inside `recordTogether`, so the ledger row and the event stand or fall with
    // the business change. A dismissal gets no ledger row.
    if (decision == Decision::approved) {
        SiLedger(_stores.database.connection())
            .insert(SiLedgerEntry{.key = suggestion.key,
                                  .kind = QString::fromStdString(insightKind),
                                  .family = QString::fromUtf8(familyName(familyOf(insight.kind))),
                                  .impact = insight.impact,
                                  .automatic = options.automatic,
                                  .approvedAt = _stores.clock.now(),
                                  .cost = cost,
                                  .restore = restore});
    }
    // `kind` names what approving does, while `insight` further down names the finding behind it;
    // several findings may lead to the same action, so both are sent.
    Json payload{{"key", suggestion.key.toStdString()},
                 {"kind", wireName(suggestion.kind).toStdString()},
                 {"productId", insight.productId},
                 {"decision", decision == Decision::approved ? "approved" : "dismissed"}};
    if (reference) {
        payload["reference"] = reference->toStdString();
    }
    // The field is present only for automatic approvals; a reader must take its absence as a
    // decision made by a person.
    if (options.automatic) {
        payload["auto"] = true;
    }
    payload["title"] = QString::fromStdString(insight.title).left(titleLimit).toStdString();
    if (decision == Decision::approved) {
        payload["impact"] = insight.impact;
    }
    payload["insight"] = insightKind;
    // Applying the event at once puts the key among the decided ones, so a second approval or
    // dismissal of the same suggestion is stopped by the check at its start.
    _stores.record(EventType::siDecision, std::move(payload),
                   [this](const Event &event) { _stores.decisions.applyEvent(event); });
}
