/*
 * Reads past sales back out of the `events` table: a sale.recorded row becomes a SaleRecord, which
 * then gets its customer name from the hooks and its void and refunds from further queries. The
 * two single-sale lookups finish through completed(), while search takes the same steps itself, on
 * either side of its text filter. Voiding and refunding are handed to a SaleReversal built for
 * that one call from this object's recorder, stock, currency and hooks.
 */
#include "data/history/sale_history_repository.h"

#include "data/database/app_database.h"
#include "data/history/history_match.h"
#include "data/history/sale_event_indexes.h"
#include "data/history/sale_record_reader.h"
#include "data/refunds/sale_reversal.h"
#include "data/sql_values.h"

#include <QHash>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

namespace {

SaleSearchText searchTextOf(const SaleRecord &record)
{
    SaleSearchText text{record.receiptNumber, record.occurredAt, record.total, {},
                        record.customerName,  record.customerId};
    for (const SoldLine &line : record.lines) {
        text.descriptions.push_back(line.description);
    }
    return text;
}

SaleRecord recordFromRow(SQLite::Statement &row)
{
    // The columns are read by position, so a query that feeds this must select id, occurred_at and
    // payload first and in that order; byReceiptNumber adds its sequence after them.
    return saleRecordFrom(textOf(row.getColumn(0)), textOf(row.getColumn(1)),
                          parseJson(row.getColumn(2).getString()));
}

} // namespace

SaleHistoryRepository::SaleHistoryRepository(AppDatabase &database, EventRecorder recordEvent,
                                             SaleStockReturns *stock, QString primaryCurrency,
                                             SaleHistoryHooks hooks)
    : _db(database.connection())
    , _recordEvent(std::move(recordEvent))
    , _stock(stock)
    , _primaryCurrency(std::move(primaryCurrency))
    , _hooks(std::move(hooks))
{
    // The indexes must exist before any lookup, since SQLite refuses to prepare a statement whose
    // INDEXED BY names a missing index.
    ensureSaleEventIndexes(_db);
}

std::vector<SaleRecord> SaleHistoryRepository::search(const SaleHistoryQuery &query)
{
    const QStringList words = searchWords(query.text);
    // Text and shift are tested here on rows already read, not in the SQL, so a filtered search
    // needs the larger scan limit to fill its result.
    const bool filtered = !query.text.trimmed().isEmpty() || query.shiftId.has_value();
    // Times are compared without their final Z because '.' sorts before 'Z': "10:00:05.250Z" would
    // come before "10:00:05Z", although it is later. Without the Z, the shorter text sorts first,
    // as it should.
    SQLite::Statement rows(
        _db, query.since ? "SELECT id, occurred_at, payload FROM events "
                           "WHERE type = 'sale.recorded' AND rtrim(occurred_at, 'Z') >= rtrim(?, 'Z') "
                           "ORDER BY rtrim(occurred_at, 'Z') DESC, sequence DESC LIMIT ?"
                         : "SELECT id, occurred_at, payload FROM events "
                           "WHERE type = 'sale.recorded' "
                           "ORDER BY rtrim(occurred_at, 'Z') DESC, sequence DESC LIMIT ?");
    int parameter = 1;
    if (query.since) {
        rows.bind(parameter++, utf8(query.since->toIso()));
    }
    // The limit is parameter 2 when `since` was bound and parameter 1 otherwise.
    rows.bind(parameter, filtered ? query.scanLimit : query.limit);

    std::vector<SaleRecord> found;
    // The size is tested before the step, so no further row is read once the limit is reached.
    while (static_cast<int>(found.size()) < query.limit && rows.executeStep()) {
        SaleRecord record = recordFromRow(rows);
        if (query.shiftId && record.shiftId != query.shiftId) {
            continue;
        }
        // The name must be known before the match below, because the customer's name is one of the
        // texts searched.
        if (record.customerId) {
            record.customerName = customerNameOf(*record.customerId);
        }
        if (!matchesSearch(words, searchTextOf(record))) {
            continue;
        }
        // Left until the sale has passed both filters, as it runs two more queries for each
        // record.
        attachReversals(record);
        found.push_back(std::move(record));
    }
    return found;
}

std::optional<SaleRecord> SaleHistoryRepository::byId(const QString &saleEventId)
{
    SQLite::Statement row(
        _db, "SELECT id, occurred_at, payload FROM events WHERE id = ? AND type = 'sale.recorded'");
    row.bind(1, utf8(saleEventId));
    if (!row.executeStep()) {
        return std::nullopt;
    }
    return completed(recordFromRow(row));
}

// Only the row found is read: the receipt indexes hold each sale's number, from its column or, for
// rows written without it, from its payload, so no payload is parsed to look for it; the window of
// recent sales is counted on the time index.
std::optional<SaleRecord> SaleHistoryRepository::byReceiptNumber(const QString &receiptNumber,
                                                                 int recentSales)
{
    // One branch reads the number from its column and the other from the payload. Each repeats its
    // partial index's WHERE condition, which SQLite requires before it will use that index. A
    // row's column is either null or not, so UNION ALL cannot return the same sale twice.
    SQLite::Statement row(
        _db, std::string("SELECT id, occurred_at, payload, sequence FROM ("
                         "SELECT id, occurred_at, payload, sequence FROM events "
                         "INDEXED BY idx_events_receipt_number WHERE type = 'sale.recorded' "
                         "AND receipt_number IS NOT NULL AND receipt_number = ?1 "
                         "UNION ALL SELECT id, occurred_at, payload, sequence FROM events "
                         "INDEXED BY idx_events_unnumbered_receipt WHERE type = 'sale.recorded' "
                         "AND receipt_number IS NULL AND ")
                 + saleReceiptSql + " = ?1) ORDER BY rtrim(occurred_at, 'Z') DESC, sequence DESC LIMIT 1");
    row.bind(1, utf8(receiptNumber));
    if (recentSales <= 0 || !row.executeStep()) {
        return std::nullopt;
    }
    // The plain range on the time is what lets the index start at the sale; the pair settles ties.
    SQLite::Statement newer(_db, "SELECT count(*) FROM (SELECT 1 FROM events INDEXED BY "
                                 "idx_events_type_sorted_time WHERE type = 'sale.recorded' "
                                 "AND rtrim(occurred_at, 'Z') >= rtrim(?1, 'Z') "
                                 "AND (rtrim(occurred_at, 'Z'), sequence) > (rtrim(?1, 'Z'), ?2) LIMIT ?3)");
    newer.bind(1, row.getColumn(1).getString());
    newer.bind(2, row.getColumn(3).getInt64());
    newer.bind(3, recentSales);
    newer.executeStep();
    // Counts the sales newer than the one found, stopping at `recentSales`. With 20000, a sale
    // with 19999 newer ones is the last inside the window, and one with 20000 newer is left out.
    if (newer.getColumn(0).getInt() >= recentSales) {
        return std::nullopt;
    }
    return completed(recordFromRow(row));
}

Event SaleHistoryRepository::voidSale(const SaleRecord &sale, const QString &cashierId,
                                      const QString &cashierName, const QString &reason)
{
    return SaleReversal(*this, _recordEvent, _stock, _primaryCurrency, _hooks)
        .voidSale(sale, cashierId, cashierName, reason);
}

Event SaleHistoryRepository::refund(const SaleRecord &sale, const std::vector<RefundLine> &lines,
                                    const QString &reason, const std::optional<SaleAuthoriser> &authoriser)
{
    return SaleReversal(*this, _recordEvent, _stock, _primaryCurrency, _hooks)
        .refund(sale, lines, reason, authoriser);
}

SaleRecord SaleHistoryRepository::completed(SaleRecord record)
{
    if (record.customerId) {
        record.customerName = customerNameOf(*record.customerId);
    }
    attachReversals(record);
    return record;
}

// Only the first void of a sale counts; refunds come oldest first.
void SaleHistoryRepository::attachReversals(SaleRecord &record)
{
    // The CASE keeps json_extract away from malformed payloads, on which it would raise an error
    // and fail the whole query.
    SQLite::Statement voids(
        _db, std::string("SELECT occurred_at, CASE WHEN json_valid(payload) THEN "
                         "json_extract(payload, '$.reason') END FROM events "
                         "INDEXED BY idx_events_voided_sale WHERE type = 'sale.voided' AND ")
                 + saleReferenceSql + " = ? ORDER BY rtrim(occurred_at, 'Z') ASC, sequence ASC LIMIT 1");
    voids.bind(1, utf8(record.id));
    if (voids.executeStep()) {
        record.voidedAt = localTimeOf(textOf(voids.getColumn(0)));
        // A void whose reason is missing or not text still marks the sale as voided, only without
        // a reason.
        if (voids.getColumn(1).isText()) {
            record.voidReason = textOf(voids.getColumn(1));
        }
    }
    SQLite::Statement refunds(_db, std::string("SELECT occurred_at, payload FROM events INDEXED BY "
                                               "idx_events_refunded_sale WHERE type = 'sale.refunded' AND ")
                                       + saleReferenceSql
                                       + " = ? ORDER BY rtrim(occurred_at, 'Z') ASC, sequence ASC");
    refunds.bind(1, utf8(record.id));
    while (refunds.executeStep()) {
        record.refunds.push_back(
            refundRecordFrom(textOf(refunds.getColumn(0)), parseJson(refunds.getColumn(1).getString())));
    }
}

std::optional<QString> SaleHistoryRepository::customerNameOf(const QString &customerId)
{
    // The hook is optional, and calling an empty std::function throws, so without it the name
    // stays absent.
    return _hooks.customerNameOf ? _hooks.customerNameOf(customerId) : std::nullopt;
}
