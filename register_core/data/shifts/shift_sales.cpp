/*
 * Totals one shift's sales for its cut by reading the event log, not the cash journal. The ids of
 * voided sales are collected first, then the recorded sales are walked in sequence order and those
 * of the shift are added up by payment method, tax group and count. Sales and voids that can't be
 * read are skipped, so one damaged event does not stop the cut.
 */
#include "data/shifts/shift_sales.h"

#include "data/database/app_database.h"
#include "domain/base/errors.h"
#include "domain/events/payload_values.h"
#include "domain/events/sale_recorded.h"

#include <QSet>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <algorithm>

namespace {

// Every payload of one event type; an unreadable payload is passed over.
std::vector<Json> payloadsOf(SQLite::Database &db, const char *type)
{
    SQLite::Statement query(db, "SELECT payload FROM events WHERE type = ?");
    query.bind(1, type);
    std::vector<Json> payloads;
    while (query.executeStep()) {
        try {
            Json payload = parseJson(query.getColumn(0).getString());
            if (payload.is_object()) {
                payloads.push_back(std::move(payload));
            }
        } catch (const TypeError &) {
        }
    }
    return payloads;
}

// Adds to the method's existing entry or appends a new one, which keeps first-seen order: cash
// 100, card 50, cash 30 gives cash 130, then card 50.
void addToMethod(std::vector<std::pair<QString, qint64>> &byMethod, const QString &method, qint64 amount)
{
    const auto found =
        std::find_if(byMethod.begin(), byMethod.end(),
                     [&](const std::pair<QString, qint64> &entry) { return entry.first == method; });
    if (found == byMethod.end()) {
        byMethod.emplace_back(method, amount);
    } else {
        found->second += amount;
    }
}

void addTaxes(std::vector<TaxedAmount> &taxed, const Json &sale)
{
    const auto breakdown = sale.find("taxBreakdown");
    if (breakdown == sale.end()) {
        return;
    }
    try {
        // The whole breakdown is parsed before any group is added, so a parsing failure leaves no
        // partial taxes behind.
        const TaxBreakdown groups = TaxBreakdown::fromJson(*breakdown);
        for (const TaxGroup &group : groups.groups()) {
            taxed.push_back({group.rate, group.base, group.tax});
        }
    } catch (const TypeError &) {
        // A damaged breakdown leaves the sale's payments and count in the cut.
    }
}

} // namespace

ShiftSales shiftSales(AppDatabase &database, const QString &shiftId)
{
    SQLite::Database &db = database.connection();
    QSet<QString> voided;
    // Voids are gathered from the whole log, whatever their time, because a void is recorded apart
    // from its sale and may come during a later shift.
    for (const Json &voiding : payloadsOf(db, "sale.voided")) {
        if (const std::optional<QString> saleId = payloadString(voiding, "saleEventId")) {
            voided.insert(*saleId);
        }
    }

    ShiftSales sales;
    std::vector<TaxedAmount> taxed;
    SQLite::Statement query(db,
                            "SELECT id, payload FROM events WHERE type = 'sale.recorded' ORDER BY sequence");
    while (query.executeStep()) {
        if (voided.contains(QString::fromStdString(query.getColumn(0).getString()))) {
            continue;
        }
        std::optional<SaleRecorded> sale;
        try {
            sale = SaleRecorded::fromJson(parseJson(query.getColumn(1).getString()));
        } catch (const TypeError &) {
            continue;
        }
        if (sale->shiftId() != shiftId) {
            continue;
        }
        for (const SaleRecordedPayment &payment : sale->payments()) {
            // Only positive amounts count, and a payment without a method is taken as cash.
            if (payment.amount > 0) {
                addToMethod(sales.amountByMethod, payment.method.value_or(QStringLiteral("cash")),
                            payment.amount);
            }
        }
        addTaxes(taxed, sale->toJson());
        ++sales.saleCount;
    }
    // The groups of all counted sales are combined once, after the loop.
    sales.taxBreakdown = TaxBreakdown::of(taxed);
    return sales;
}
