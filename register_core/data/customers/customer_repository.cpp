/*
 * Creates the customer tables, passes events to the projection that fills them and reads
 * customers, tickets and statements back. Balances are summed from customer_movements at read time
 * in one shared query, which the customer lookups narrow with their own condition and order.
 * creditTickets works out how payments fall on charges, and both planPayment and overdue build on
 * its result. migrate has to run first, since the queries name its tables and the two columns it
 * adds.
 */
#include "data/customers/customer_repository.h"

#include "data/database/app_database.h"
#include "data/sql_values.h"
#include "domain/base/text_fold.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <algorithm>

namespace {

// There is no balance column, because balances are derived from movements. given_names and
// surnames are missing here because migrate adds them afterwards, so new and existing tables end
// up with the same columns.
const char *const customerDdl[] = {
    "CREATE TABLE IF NOT EXISTS customers ("
    " id TEXT PRIMARY KEY,"
    " name TEXT NOT NULL,"
    " normalized_name TEXT NOT NULL,"
    " phone TEXT,"
    " tax_id TEXT,"
    " credit_limit INTEGER NOT NULL DEFAULT 0,"
    " updated_at TEXT NOT NULL,"
    " source TEXT NOT NULL DEFAULT 'register')",
    "CREATE INDEX IF NOT EXISTS idx_customers_name ON customers (normalized_name)",
};

// Amounts rely on kind for their sign: a charge raises the balance and any other kind lowers it.
// The double key of credit_allocations lets one payment be split over several sales, with at most
// one share for each pair.
const char *const ledgerDdl[] = {
    "CREATE TABLE IF NOT EXISTS customer_movements ("
    " event_id TEXT PRIMARY KEY,"
    " customer_id TEXT NOT NULL,"
    " kind TEXT NOT NULL,"
    " amount INTEGER NOT NULL,"
    " reference TEXT NOT NULL,"
    " occurred_at TEXT NOT NULL)",
    "CREATE INDEX IF NOT EXISTS idx_customer_movements_customer ON customer_movements (customer_id, "
    "occurred_at)",
    "CREATE TABLE IF NOT EXISTS customer_purchases ("
    " event_id TEXT PRIMARY KEY,"
    " customer_id TEXT NOT NULL,"
    " receipt_number TEXT NOT NULL,"
    " total INTEGER NOT NULL,"
    " credit INTEGER NOT NULL,"
    " occurred_at TEXT NOT NULL)",
    "CREATE INDEX IF NOT EXISTS idx_customer_purchases_customer ON customer_purchases (customer_id)",
    "CREATE TABLE IF NOT EXISTS credit_allocations ("
    " payment_event_id TEXT NOT NULL,"
    " sale_event_id TEXT NOT NULL,"
    " amount INTEGER NOT NULL,"
    " PRIMARY KEY (payment_event_id, sale_event_id))",
    "CREATE INDEX IF NOT EXISTS idx_credit_allocations_sale ON credit_allocations (sale_event_id)",
};

// Every customer with its balance: charges less payments and refunds, 0 without movements.
const std::string customersWithBalance =
    "SELECT c.id, c.name, c.normalized_name, c.given_names, c.surnames, c.phone, c.tax_id, c.credit_limit, "
    "coalesce(b.balance, 0) AS balance FROM customers c LEFT JOIN "
    "(SELECT customer_id, sum(CASE WHEN kind = 'charge' THEN amount ELSE -amount END) AS balance "
    "FROM customer_movements GROUP BY customer_id) b ON b.customer_id = c.id";

// The query is matched literally: a "%" or "_" typed by the cashier is no wildcard.
std::string likeContaining(const QString &text)
{
    // The backslash has to be escaped first. "5%" becomes "5\%"; if "%" were handled before it,
    // the added backslash would be doubled and the "%" would act as a wildcard again.
    QString escaped = text;
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    escaped.replace(QLatin1Char('%'), QLatin1String("\\%"));
    escaped.replace(QLatin1Char('_'), QLatin1String("\\_"));
    return utf8(QLatin1Char('%') + escaped + QLatin1Char('%'));
}

struct StoredMovement
{
    CustomerMovement movement;
    // Holds the rowid, which breaks ties between movements with the same time.
    qint64 order = 0;
};

} // namespace

// _projection is built from _db, so _db must stay declared before it. Both refer to the database's
// own connection, so the repository must not be used once that is closed.
CustomerRepository::CustomerRepository(AppDatabase &database)
    : _db(database.connection())
    , _projection(_db)
{
}

void CustomerRepository::migrate()
{
    for (const char *statement : customerDdl) {
        _db.exec(statement);
    }
    // The table must exist before columns can be added to it, and the shared customer query fails
    // without both.
    AppDatabase::migrateAddColumnIfMissing(_db, "customers", "given_names", "TEXT");
    AppDatabase::migrateAddColumnIfMissing(_db, "customers", "surnames", "TEXT");
    for (const char *statement : ledgerDdl) {
        _db.exec(statement);
    }
}

void CustomerRepository::applyEvent(const Event &event)
{
    _projection.apply(event);
}

std::vector<Customer> CustomerRepository::list(int limit, const QString &query)
{
    const QString trimmed = query.trimmed();
    if (trimmed.isEmpty()) {
        // A blank query lists everyone up to the limit; "1" is a condition that holds for each
        // row.
        return customersWhere("1", {}, "name", limit);
    }
    // Names are compared in folded form and phones as typed, so the two values differ and must
    // follow the order of the placeholders. The ESCAPE character has to match the one
    // likeContaining inserts.
    return customersWhere("normalized_name LIKE ? ESCAPE '\\' OR coalesce(phone, '') LIKE ? ESCAPE '\\'",
                          {likeContaining(foldText(trimmed)), likeContaining(trimmed)}, "name", limit);
}

std::optional<Customer> CustomerRepository::findById(const QString &customerId)
{
    std::vector<Customer> found = customersWhere("id = ?", {utf8(customerId)}, "name", 1);
    return found.empty() ? std::nullopt : std::optional(std::move(found.front()));
}

// Works in two passes: shares stored in credit_allocations are read with each charge, then
// whatever else the customer paid is spread over the open tickets. With charges of 100 and 50 and
// a payment of 120, of which 30 is allocated to the second, the remaining 90 goes to the first,
// leaving 90 and 30 paid.
std::vector<CreditTicket> CustomerRepository::creditTickets(const QString &customerId)
{
    // Dropping the "Z" makes a whole second sort before its fractions: "05" precedes "05.5",
    // whereas "05Z" would follow "05.5Z". The rowid settles equal texts.
    SQLite::Statement charges(_db, "SELECT m.event_id, m.reference, m.occurred_at, m.amount, "
                                   "(SELECT coalesce(sum(a.amount), 0) FROM credit_allocations a "
                                   "WHERE a.sale_event_id = m.event_id) AS paid "
                                   "FROM customer_movements m WHERE m.customer_id = ? AND m.kind = 'charge' "
                                   "ORDER BY rtrim(m.occurred_at, 'Z'), m.rowid");
    charges.bind(1, utf8(customerId));
    std::vector<CreditTicket> tickets;
    qint64 allocated = 0;
    while (charges.executeStep()) {
        CreditTicket ticket;
        ticket.saleEventId = textOf(charges.getColumn(0));
        ticket.receiptNumber = textOf(charges.getColumn(1));
        ticket.at = Timestamp::parseIso(textOf(charges.getColumn(2)));
        ticket.amount = charges.getColumn(3).getInt64();
        ticket.paid = charges.getColumn(4).getInt64();
        // Counts shares of the listed charges only. A share whose sale has no charge here is left
        // out, so its money stays in the remainder below and can reach other tickets.
        allocated += ticket.paid;
        tickets.push_back(std::move(ticket));
    }
    // Stored times differ in length within a millisecond, so their text order is not quite time
    // order; ties keep the order they were recorded in.
    std::stable_sort(tickets.begin(), tickets.end(),
                     [](const CreditTicket &a, const CreditTicket &b) { return a.at < b.at; });

    // Refunds count as money paid in, just as they lower the balance.
    SQLite::Statement paidIn(_db, "SELECT coalesce(sum(amount), 0) FROM customer_movements "
                                  "WHERE customer_id = ? AND kind IN ('payment', 'refund')");
    paidIn.bind(1, utf8(customerId));
    paidIn.executeStep();
    const qint64 unallocated = paidIn.getColumn(0).getInt64() - allocated;
    if (unallocated < 1) {
        return tickets;
    }
    for (const CreditAllocation &share : allocatePayment(tickets, unallocated)) {
        // Relies on allocatePayment returning sale ids taken from this same list, so the search is
        // expected to find a ticket.
        const auto ticket = std::find_if(tickets.begin(), tickets.end(), [&](const CreditTicket &candidate) {
            return candidate.saleEventId == share.saleEventId;
        });
        ticket->paid += share.amount;
    }
    return tickets;
}

std::vector<CreditAllocation>
CustomerRepository::planPayment(const QString &customerId, qint64 amount,
                                const std::optional<QString> &preferredSaleEventId)
{
    // Writes nothing. The tickets already include earlier payments, with or without a stored
    // allocation, so the plan starts from what is still open.
    return allocatePayment(creditTickets(customerId), amount, preferredSaleEventId);
}

std::optional<CustomerStatement> CustomerRepository::statement(const QString &customerId)
{
    // An unknown customer gives no statement, while a known one without movements gives an empty
    // statement with zero totals.
    std::optional<Customer> customer = findById(customerId);
    if (!customer) {
        return std::nullopt;
    }
    SQLite::Statement query(_db, "SELECT kind, occurred_at, amount, reference, rowid FROM customer_movements "
                                 "WHERE customer_id = ?");
    query.bind(1, utf8(customerId));
    std::vector<StoredMovement> stored;
    CustomerStatement statement{*customer, {}, 0, 0};
    while (query.executeStep()) {
        StoredMovement row;
        row.movement.kind = customerMovementKindFromKey(textOf(query.getColumn(0)));
        row.movement.occurredAt = Timestamp::parseIso(textOf(query.getColumn(1)));
        row.movement.amount = query.getColumn(2).getInt64();
        const QString reference = textOf(query.getColumn(3));
        // The column cannot be null, so an empty text stands for no reference.
        if (!reference.isEmpty()) {
            row.movement.reference = reference;
        }
        row.order = query.getColumn(4).getInt64();
        // A refund enters neither total although it lowers the balance: a charge of 100, a payment
        // of 30 and a refund of 20 give totals of 100 and 30 with a balance of 50.
        if (row.movement.kind == CustomerMovementKind::charge) {
            statement.totalCharged += row.movement.amount;
        } else if (row.movement.kind == CustomerMovementKind::payment) {
            statement.totalPaid += row.movement.amount;
        }
        stored.push_back(std::move(row));
    }
    // Newest first, by parsed time rather than stored text. Rowids are unique, so no two rows
    // compare equal and a stable sort is not needed.
    std::sort(stored.begin(), stored.end(), [](const StoredMovement &a, const StoredMovement &b) {
        return a.movement.occurredAt != b.movement.occurredAt ? a.movement.occurredAt > b.movement.occurredAt
                                                              : a.order > b.order;
    });
    for (StoredMovement &row : stored) {
        statement.movements.push_back(std::move(row.movement));
    }
    return statement;
}

CustomerDebt CustomerRepository::debt()
{
    // Sums per customer before filtering, so one customer's credit does not reduce another's debt:
    // balances of 80, -30 and 0 give one debtor owing 80. Without debtors the sum would be null,
    // hence the coalesce.
    SQLite::Statement query(_db,
                            "SELECT count(*), coalesce(sum(balance), 0) FROM "
                            "(SELECT sum(CASE WHEN kind = 'charge' THEN amount ELSE -amount END) AS balance "
                            "FROM customer_movements GROUP BY customer_id) WHERE balance > 0");
    query.executeStep();
    return CustomerDebt{query.getColumn(0).getInt(), query.getColumn(1).getInt64()};
}

std::vector<Customer> CustomerRepository::settled()
{
    // Includes customers who never had a movement, whose balance is 0, and those in credit.
    return customersWhere("balance <= 0", {}, "name", listCap);
}

std::vector<Customer> CustomerRepository::overdue(Timestamp cutOff)
{
    std::vector<Customer> late;
    // Ticket ages come from creditTickets, which runs its own queries for each debtor. A ticket
    // taken exactly at the cut-off does not count as late.
    for (Customer &customer : customersWhere("balance > 0", {}, "balance DESC", listCap)) {
        const std::vector<CreditTicket> tickets = creditTickets(customer.id);
        if (std::any_of(tickets.begin(), tickets.end(), [&](const CreditTicket &ticket) {
                return !ticket.isSettled() && ticket.at < cutOff;
            })) {
            late.push_back(std::move(customer));
        }
    }
    return late;
}

std::vector<RankedCustomer> CustomerRepository::ranking()
{
    std::vector<RankedCustomer> ranked;
    for (Customer &customer : customersWhere("balance > 0", {}, "balance DESC, name", listCap)) {
        // Read before the customer is moved into the result, so the value does not come from a
        // moved-from object.
        const qint64 value = customer.balance;
        ranked.push_back({std::move(customer), value});
    }
    return ranked;
}

// The condition and order are fragments of this file, never input; values are bound.
std::vector<Customer> CustomerRepository::customersWhere(const std::string &condition,
                                                         const std::vector<std::string> &values,
                                                         const std::string &order, int limit)
{
    // The shared query is wrapped as a subquery so that conditions and orders can use the computed
    // balance like a plain column.
    SQLite::Statement query(_db, "SELECT * FROM (" + customersWithBalance + ") WHERE " + condition
                                     + " ORDER BY " + order + " LIMIT ?");
    int index = 1;
    for (const std::string &value : values) {
        query.bind(index++, value);
    }
    // The limit takes the placeholder after the values: with the two search texts bound at 1 and
    // 2, it goes to 3. SQLite reads a negative limit as no limit.
    query.bind(index, limit);
    std::vector<Customer> customers;
    while (query.executeStep()) {
        customers.push_back(customerFrom(query));
    }
    return customers;
}

// Columns are read by name, so their order in the shared query may change but their names may not.
Customer CustomerRepository::customerFrom(SQLite::Statement &row)
{
    Customer customer;
    customer.id = textOf(row.getColumn("id"));
    customer.name = textOf(row.getColumn("name"));
    customer.givenNames = optionalText(row.getColumn("given_names"));
    customer.surnames = optionalText(row.getColumn("surnames"));
    customer.phone = optionalText(row.getColumn("phone"));
    customer.taxId = optionalText(row.getColumn("tax_id"));
    customer.creditLimit = row.getColumn("credit_limit").getInt64();
    customer.balance = row.getColumn("balance").getInt64();
    return customer;
}
