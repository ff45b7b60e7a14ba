#include "data/sales/sale_follow_ups.h"

#include "data/cash/cash_movement_repository.h"
#include "data/catalog/catalog_sqlite.h"
#include "data/customers/customer_repository.h"
#include "data/database/app_database.h"
#include "data/database/scoped_savepoint.h"
#include "data/events/event_store_sqlite.h"
#include "data/kits/kit_service.h"
#include "data/sales/card_charge_settler.h"
#include "data/shifts/shift_repository.h"
#include "data/sql_values.h"
#include "data/stock/stock_sqlite.h"
#include "domain/base/errors.h"
#include "domain/events/sale_recorded.h"
#include "domain/sale/cart.h"
#include "session/register.h"

#include <QLoggingCategory>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <sqlite3.h>

namespace {

Q_LOGGING_CATEGORY(followUpLog, "lumaro.sales")

const char *const commonProductPrefix = "common-";

QString messageOf(const std::exception &error)
{
    const auto *userError = dynamic_cast<const UserError *>(&error);
    return userError ? userError->userMessage() : QString::fromUtf8(error.what());
}

} // namespace

SaleFollowUps::SaleFollowUps(Register &reg, CardChargeSettler *cards)
    : _register(reg)
    , _cards(cards)
{
    _register.database().connection().exec("CREATE TABLE IF NOT EXISTS sale_follow_ups ("
                                           " event_id TEXT NOT NULL,"
                                           " step TEXT NOT NULL,"
                                           " detail TEXT NOT NULL DEFAULT '',"
                                           " attempts INTEGER NOT NULL DEFAULT 0,"
                                           " last_error TEXT,"
                                           " PRIMARY KEY (event_id, step, detail))");
    // The stores the steps write to are made now, with their tables: made for the first time
    // inside a step's savepoint, a failing step would roll their tables back with it.
    _register.customers();
    _register.kitService();
    _register.cashMovements();
}

void SaleFollowUps::plan(const Event &sale, bool inventoryEnabled, const std::vector<QString> &cardChargeIds)
{
    const SaleRecorded payload = SaleRecorded::fromJson(sale.payload());
    std::vector<std::pair<SaleFollowUpStep, QString>> steps;
    if (payload.customerId()) {
        steps.emplace_back(SaleFollowUpStep::customerCredit, QString());
    }
    if (inventoryEnabled) {
        steps.emplace_back(SaleFollowUpStep::stock, QString());
    }
    if (payload.shiftId()) {
        steps.emplace_back(SaleFollowUpStep::cashJournal, QString());
        steps.emplace_back(SaleFollowUpStep::foreignCash, QString());
    }
    for (const QString &chargeId : cardChargeIds) {
        steps.emplace_back(SaleFollowUpStep::cardCharge, chargeId);
    }
    SQLite::Statement insert(
        _register.database().connection(),
        "INSERT OR IGNORE INTO sale_follow_ups (event_id, step, detail) VALUES (?, ?, ?)");
    for (const auto &[step, detail] : steps) {
        insert.bind(1, utf8(sale.id()));
        insert.bind(2, utf8(saleFollowUpStepKey(step)));
        insert.bind(3, utf8(detail));
        insert.exec();
        insert.reset();
    }
}

std::vector<SaleFollowUpFailure> SaleFollowUps::run(const Event &sale)
{
    SQLite::Database &db = _register.database().connection();
    std::vector<Pending> owed;
    std::optional<SQLite::Transaction> unit;
    try {
        owed = pendingOf(sale.id());
        // One durable commit for all the steps of a sale, each in its own savepoint within it.
        if (!owed.empty() && sqlite3_get_autocommit(db.getHandle()) != 0) {
            unit.emplace(db);
        }
    } catch (const std::exception &error) {
        qCWarning(followUpLog) << "venta" << sale.id() << "pasos pendientes ilegibles" << error.what();
        return {{sale.id(), std::nullopt, messageOf(error)}};
    }
    std::vector<SaleFollowUpFailure> failures;
    for (const Pending &pending : owed) {
        try {
            ScopedSavepoint savepoint(db, "sale_follow_up");
            const std::optional<QString> refusal = apply(sale, pending);
            SQLite::Statement done(db, "DELETE FROM sale_follow_ups WHERE rowid = ?");
            done.bind(1, static_cast<int64_t>(pending.row));
            done.exec();
            savepoint.release();
            if (refusal) {
                failures.push_back({sale.id(), pending.step, *refusal});
            }
        } catch (const std::exception &error) {
            const QString message = messageOf(error);
            qCWarning(followUpLog) << "venta" << sale.id() << saleFollowUpStepKey(pending.step) << message;
            failures.push_back({sale.id(), pending.step, message});
            noteFailure(pending.row, message);
        }
    }
    if (unit) {
        try {
            unit->commit();
        } catch (const std::exception &error) {
            // Nothing of this try holds: every step stays owed.
            qCWarning(followUpLog) << "venta" << sale.id() << "no se guardaron los registros" << error.what();
            failures.clear();
            for (const Pending &pending : owed) {
                failures.push_back({sale.id(), pending.step, messageOf(error)});
            }
        }
    }
    return failures;
}

std::vector<SaleFollowUpFailure> SaleFollowUps::retryPending()
{
    QStringList eventIds;
    {
        SQLite::Statement query(_register.database().connection(),
                                "SELECT event_id FROM sale_follow_ups GROUP BY event_id ORDER BY min(rowid)");
        while (query.executeStep()) {
            eventIds.push_back(textOf(query.getColumn(0)));
        }
    }
    std::vector<SaleFollowUpFailure> failures;
    for (const QString &eventId : eventIds) {
        const std::optional<Event> sale = _register.events().find(eventId);
        if (!sale) {
            // Purged long after the server took it: nothing left to project from.
            SQLite::Statement drop(_register.database().connection(),
                                   "DELETE FROM sale_follow_ups WHERE event_id = ?");
            drop.bind(1, utf8(eventId));
            drop.exec();
            continue;
        }
        for (SaleFollowUpFailure &failure : run(*sale)) {
            failures.push_back(std::move(failure));
        }
    }
    return failures;
}

int SaleFollowUps::pendingCount()
{
    SQLite::Statement query(_register.database().connection(), "SELECT count(*) FROM sale_follow_ups");
    query.executeStep();
    return query.getColumn(0).getInt();
}

std::vector<SaleFollowUps::Pending> SaleFollowUps::pendingOf(const QString &eventId)
{
    SQLite::Statement query(
        _register.database().connection(),
        "SELECT rowid, step, detail FROM sale_follow_ups WHERE event_id = ? ORDER BY rowid");
    query.bind(1, utf8(eventId));
    std::vector<Pending> pending;
    while (query.executeStep()) {
        pending.push_back({query.getColumn(0).getInt64(), saleFollowUpStepFromKey(textOf(query.getColumn(1))),
                           textOf(query.getColumn(2))});
    }
    return pending;
}

std::optional<QString> SaleFollowUps::apply(const Event &sale, const Pending &pending)
{
    switch (pending.step) {
    case SaleFollowUpStep::customerCredit:
        _register.customers().applyEvent(sale);
        break;
    case SaleFollowUpStep::stock:
        deductStock(sale);
        break;
    case SaleFollowUpStep::cashJournal:
        postCash(sale);
        break;
    case SaleFollowUpStep::foreignCash:
        depositForeignCash(sale);
        break;
    case SaleFollowUpStep::cardCharge:
        return settleCard(sale, pending.detail);
    }
    return std::nullopt;
}

// The sold lines as stock sees them: catalogue products only, at their sold quantity and price,
// with no discount; kits become their components in the kit service.
void SaleFollowUps::deductStock(const Event &sale)
{
    const SaleRecorded payload = SaleRecorded::fromJson(sale.payload());
    Cart cart;
    for (const SaleRecordedLine &line : payload.lines()) {
        if (!line.productId || line.productId->startsWith(QLatin1String(commonProductPrefix))) {
            continue;
        }
        if (std::optional<Product> product = _register.catalog().findById(*line.productId)) {
            cart.appendLine(SaleLine(std::move(*product), line.quantity, line.unitPrice));
        }
    }
    _register.kitService().deductSale(_register.stock(), cart, payload.cashierName(),
                                      payload.receiptNumber().value_or(QString()));
}

void SaleFollowUps::postCash(const Event &sale)
{
    const SaleRecorded payload = SaleRecorded::fromJson(sale.payload());
    const QString primary = _register.cashMovements().primaryCurrency();
    _register.shifts().registerCashSale(*payload.shiftId(),
                                        ShiftRepository::saleCashEffect(sale.payload(), primary), sale.id());
}

// The foreign drawer's own record of the bills taken; the sale's event already says it to others.
void SaleFollowUps::depositForeignCash(const Event &sale)
{
    const SaleRecorded payload = SaleRecorded::fromJson(sale.payload());
    CashMovementRepository &movements = _register.cashMovements();
    const QString counterparty = QStringLiteral("Venta ") + payload.receiptNumber().value_or(QString());
    for (const SaleRecordedPayment &payment : payload.payments()) {
        const bool foreign =
            payment.currency
            && payment.currency->compare(movements.primaryCurrency(), Qt::CaseInsensitive) != 0;
        if (payment.method == QLatin1String("cash") && foreign && payment.amountInCurrency.value_or(0) > 0) {
            movements.record(*payment.amountInCurrency, CashMovementReason::other, *payload.shiftId(),
                             CashMovementType::deposit, payment.currency, counterparty);
        }
    }
}

std::optional<QString> SaleFollowUps::settleCard(const Event &sale, const QString &chargeId)
{
    if (!_cards) {
        throw StateError(QStringLiteral("La terminal de tarjetas no está disponible para aplicar el cobro ")
                         + chargeId + QLatin1Char('.'));
    }
    const QString reference = SaleRecorded::fromJson(sale.payload()).receiptNumber().value_or(sale.id());
    if (_cards->settle(chargeId, reference) == CardSettlement::refused) {
        // Not kept for a retry: a refused charge never becomes settleable later.
        return QStringLiteral(
                   "El cobro con tarjeta %1 no se aplicó a la venta: sólo se aplica a una venta un "
                   "cobro aprobado sin aplicar.")
            .arg(chargeId);
    }
    return std::nullopt;
}

void SaleFollowUps::noteFailure(qint64 row, const QString &message)
{
    try {
        SQLite::Statement note(
            _register.database().connection(),
            "UPDATE sale_follow_ups SET attempts = attempts + 1, last_error = ? WHERE rowid = ?");
        note.bind(1, utf8(message));
        note.bind(2, static_cast<int64_t>(row));
        note.exec();
    } catch (const std::exception &error) {
        qCWarning(followUpLog) << "no se pudo anotar el intento" << error.what();
    }
}
