/*
 * Connects the promotions editor to an open register. One function gathers the editor's inputs,
 * and both the dialog opener and the drawer's embedded editor start from it, so they share the
 * same expiry check, money format and id source.
 */
#include "ui/shell/shell_promotions.h"

#include "data/catalog/catalog_sqlite.h"
#include "data/stock/stock_sqlite.h"
#include "domain/base/clock.h"
#include "domain/base/timestamp.h"
#include "l10n/money_format.h"
#include "session/register.h"

PromotionsScreenInputs promotionEditorInputs(Register &reg, const Product &product)
{
    PromotionsScreenInputs inputs;
    inputs.product = product;
    StockSqlite *stock = &reg.stock();
    const Clock *clock = &reg.clock();
    // Lots and time are read on each call, so a long-open editor checks current stock; the
    // captured pointers require the register to outlive these inputs.
    inputs.nearExpiry = [stock, clock](const Product &checked) {
        return hasStockNearExpiry(stock->lotsOf(checked.id), clock->now().toDateTime().toLocalTime());
    };
    CurrencyCatalog *currencies = &reg.currencyCatalog();
    inputs.moneyText = [currencies](qint64 cents) { return formatMoneyCode(cents, *currencies); };
    UlidGenerator *ids = &reg.ids();
    inputs.newId = [ids] { return newProductId(*ids); };
    return inputs;
}

PromotionEditorOpener promotionEditorOpener(Register &reg)
{
    // The parameters are taken by value so they survive the suspension. The captured register is
    // used before the wait, since captures live in the lambda object and not in the coroutine's
    // frame.
    return [&reg](QPointer<QWidget> context, Product product) -> QCoro::Task<> {
        // Named before the wait: g++ 12 destroys an aggregate temporary of a co_await twice.
        PromotionsScreenInputs inputs = promotionEditorInputs(reg, product);
        QCoro::Task<> showing = showPromotionsDialog(std::move(context), reg.promotions(), std::move(inputs));
        co_await std::move(showing);
    };
}

std::function<QWidget *(const Product &)> drawerPromotionEditor(Register &reg)
{
    return [&reg](const Product &product) -> QWidget * {
        PromotionsScreenInputs inputs = promotionEditorInputs(reg, product);
        inputs.embedded = true;
        return new PromotionsScreen(reg.promotions(), std::move(inputs));
    };
}
