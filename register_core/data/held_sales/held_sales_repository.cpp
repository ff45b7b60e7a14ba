/*
 * Parks tickets in the held_sales table and brings them back. Holding snapshots the cart into one
 * row, with its lines as a JSON array, and then empties the cart; taking reads the row and deletes
 * it. Swapping joins both inside a savepoint, so the cart and the table change together or not at
 * all. Price change marks live outside the cart, so they are read before the cart is emptied and
 * set again on restoring.
 */
#include "held_sales_repository.h"

#include "data/database/app_database.h"
#include "data/database/scoped_savepoint.h"
#include "data/held_sales/price_change_marks.h"
#include "data/sql_values.h"
#include "domain/base/clock.h"
#include "domain/base/errors.h"
#include "domain/base/money.h"
#include "domain/base/ulid.h"
#include "domain/sale/sale_line.h"

#include <QSet>
#include <QStringList>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

namespace {

// Only what a row cannot do without is NOT NULL; note, customer, shift and ticket discount may be
// missing and come back as empty optionals.
const char *const createHeldSales = R"sql(
CREATE TABLE IF NOT EXISTS held_sales (
  id TEXT PRIMARY KEY,
  label TEXT NOT NULL,
  note TEXT,
  customer_id TEXT,
  shift_id TEXT,
  ticket_discount TEXT,
  lines TEXT NOT NULL,
  total INTEGER NOT NULL,
  held_at TEXT NOT NULL
))sql";

const QString defaultLabelPrefix = QStringLiteral("Espera ");

Json linesJson(const std::vector<HeldSaleLine> &lines)
{
    Json array = Json::array();
    for (const HeldSaleLine &line : lines) {
        array.push_back(line.toJson());
    }
    return array;
}

// Throws when the text is not a list, and a single unreadable line fails the whole ticket rather
// than bringing it back with a line short.
std::vector<HeldSaleLine> linesFrom(const std::string &text)
{
    const Json array = parseJson(text);
    if (!array.is_array()) {
        throw TypeError(QStringLiteral("lines"),
                        QStringLiteral("Las líneas de la venta en espera no son una lista"));
    }
    std::vector<HeldSaleLine> lines;
    for (const Json &line : array) {
        lines.push_back(HeldSaleLine::fromJson(line));
    }
    return lines;
}

} // namespace

HeldSalesRepository::HeldSalesRepository(AppDatabase &database, const Clock &clock, UlidGenerator &ids,
                                         PriceChangeMarks &marks)
    : _connection(database.connection())
    , _clock(clock)
    , _ids(ids)
    , _marks(marks)
{
    _connection.exec(createHeldSales);
    // The CREATE above does nothing to a table that already exists, so one made without this
    // column gets it here. The insert and the row reader both name it.
    AppDatabase::migrateAddColumnIfMissing(_connection, "held_sales", "ticket_discount", "TEXT");
}

// Picks the lowest free number: with "Espera 1" and "Espera 3" parked it gives "Espera 2". A label
// such as "Espera Ana" matches the query but is no number and takes none.
QString HeldSalesRepository::nextDefaultLabel() const
{
    // The pattern repeats defaultLabelPrefix, and the number is cut out by that prefix's length,
    // so the two must change together.
    SQLite::Statement query(_connection, "SELECT label FROM held_sales WHERE label LIKE 'Espera %'");
    QSet<qint64> taken;
    while (query.executeStep()) {
        bool isNumber = false;
        const qint64 number =
            textOf(query.getColumn("label")).mid(defaultLabelPrefix.size()).toLongLong(&isNumber);
        if (isNumber) {
            taken.insert(number);
        }
    }
    qint64 number = 1;
    while (taken.contains(number)) {
        ++number;
    }
    return defaultLabelPrefix + QString::number(number);
}

HeldSale HeldSalesRepository::hold(Cart &cart, const std::optional<QString> &label,
                                   const std::optional<QString> &shiftId)
{
    if (cart.isEmpty()) {
        throw StateError(QStringLiteral("No se puede dejar en espera un ticket vacío"));
    }
    HeldSale held;
    held.id = _ids.next();
    // A label of blanks counts as none and gets the default.
    held.label = label.value_or(QString()).trimmed();
    if (held.label.isEmpty()) {
        held.label = nextDefaultLabel();
    }
    // Marks are looked up by the line's position in this cart, so this has to happen while the
    // cart still holds its lines.
    for (int index = 0; index < static_cast<int>(cart.lines().size()); ++index) {
        const SaleLine &line = cart.lines()[static_cast<std::size_t>(index)];
        held.lines.push_back(HeldSaleLine{line.product(), line.quantity, line.unitPrice, line.discount,
                                          _marks.heldPriceChangeOf(cart, index)});
    }
    held.total = cart.total();
    held.heldAt = _clock.now();
    const QString note = cart.note().value_or(QString()).trimmed();
    if (!note.isEmpty()) {
        held.note = note;
    }
    held.customerId = cart.customerId();
    held.shiftId = shiftId;
    held.ticketDiscount = cart.ticketDiscount();

    SQLite::Statement insert(_connection, "INSERT INTO held_sales (id, label, note, customer_id, shift_id,"
                                          " ticket_discount, lines, total, held_at)"
                                          " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
    insert.bind(1, utf8(held.id));
    insert.bind(2, utf8(held.label));
    bindOptional(insert, 3, held.note);
    bindOptional(insert, 4, held.customerId);
    bindOptional(insert, 5, held.shiftId);
    if (held.ticketDiscount) {
        insert.bind(6, dumpJson(held.ticketDiscount->toJson()));
    } else {
        // Binding without a value stores NULL, which reads back as no discount.
        insert.bind(6);
    }
    insert.bind(7, dumpJson(linesJson(held.lines)));
    insert.bind(8, static_cast<int64_t>(held.total));
    insert.bind(9, utf8(held.heldAt.toIso()));
    insert.exec();
    // Emptied only after the insert went through; if it throws, the cart still has the ticket.
    cart.clear();
    return held;
}

HeldSale HeldSalesRepository::heldSaleFrom(const SQLite::Statement &row)
{
    HeldSale held;
    held.id = textOf(row.getColumn("id"));
    held.label = textOf(row.getColumn("label"));
    held.heldAt = Timestamp::parseIso(textOf(row.getColumn("held_at")));
    held.note = optionalText(row.getColumn("note"));
    held.customerId = optionalText(row.getColumn("customer_id"));
    held.shiftId = optionalText(row.getColumn("shift_id"));
    if (const std::optional<QString> discount = optionalText(row.getColumn("ticket_discount"))) {
        held.ticketDiscount = Discount::fromJson(parseJson(discount->toStdString()));
    }
    held.total = row.getColumn("total").getInt64();
    held.lines = linesFrom(row.getColumn("lines").getString());
    return held;
}

std::vector<HeldSale> HeldSalesRepository::list() const
{
    // Without the trailing Z, times written with and without it compare as the same text form;
    // rowid puts tickets of the same instant in the order they were inserted.
    SQLite::Statement query(_connection, "SELECT * FROM held_sales ORDER BY rtrim(held_at, 'Z'), rowid");
    std::vector<HeldSale> held;
    while (query.executeStep()) {
        held.push_back(heldSaleFrom(query));
    }
    return held;
}

int HeldSalesRepository::count() const
{
    SQLite::Statement query(_connection, "SELECT COUNT(*) FROM held_sales");
    // COUNT gives one row even for an empty table, so the step's result needs no check.
    query.executeStep();
    return query.getColumn(0).getInt();
}

std::optional<HeldSale> HeldSalesRepository::byId(const QString &id) const
{
    SQLite::Statement query(_connection, "SELECT * FROM held_sales WHERE id = ?");
    query.bind(1, utf8(id));
    if (!query.executeStep()) {
        return std::nullopt;
    }
    return heldSaleFrom(query);
}

// Reads the ticket before deleting it, and an unknown id deletes nothing. The two statements share
// no savepoint of their own; swap provides one around them.
std::optional<HeldSale> HeldSalesRepository::take(const QString &id)
{
    std::optional<HeldSale> held = byId(id);
    if (held) {
        discard(id);
    }
    return held;
}

void HeldSalesRepository::discard(const QString &id)
{
    SQLite::Statement remove(_connection, "DELETE FROM held_sales WHERE id = ?");
    remove.bind(1, utf8(id));
    remove.exec();
}

// The check takes any function named swap for a standard swap, which must not throw; this one trades
// the cart for a held sale in the database and fails, undoing both, when the storage does.
// NOLINTNEXTLINE(bugprone-exception-escape)
std::optional<HeldSale> HeldSalesRepository::swap(const QString &id, Cart &cart,
                                                  const Cart::ProductLookup &lookup,
                                                  const std::optional<QString> &shiftId)
{
    // Checked before anything is touched, so an unknown id leaves both the cart and the table as
    // they were. It also lets the code below dereference the taken ticket.
    if (!byId(id)) {
        return std::nullopt;
    }
    // hold empties the cart, so this copy is what the failure path puts back.
    const Cart before = cart;
    std::optional<HeldSale> resumed;
    try {
        ScopedSavepoint savepoint(_connection, "held_sales_swap");
        // An empty cart is not parked, since hold would throw; the swap is then a plain resume.
        if (!cart.isEmpty()) {
            // Parked before the other ticket is taken, so that one's label still counts as used:
            // resuming "Espera 1" with nothing else parked leaves the current cart as "Espera 2".
            hold(cart, std::nullopt, shiftId);
        }
        resumed = take(id);
        // Restored before the commit: a lookup failing half-way must not lose the taken ticket.
        Cart restored = before;
        resumed->restoreInto(restored, lookup, _marks);
        savepoint.release();
        // The caller's cart receives the restored ticket only once the savepoint is released.
        cart = std::move(restored);
    } catch (...) {
        // The savepoint went out of scope unreleased, which undid the rows; this undoes the cart,
        // and the caller still gets the error.
        cart = before;
        throw;
    }
    return resumed;
}

// No held sales means no warning. Otherwise the labels are joined and the totals added in cents:
// 1500 and 2500 are shown as the formatted 4000.
std::optional<QString> heldSalesCloseWarning(const std::vector<HeldSale> &heldSales)
{
    if (heldSales.empty()) {
        return std::nullopt;
    }
    QStringList labels;
    qint64 total = 0;
    for (const HeldSale &held : heldSales) {
        labels.append(held.label);
        total += held.total;
    }
    const QString count = heldSales.size() == 1
                              ? QStringLiteral("Hay 1 venta en espera")
                              : QStringLiteral("Hay %1 ventas en espera").arg(heldSales.size());
    // The three texts go into one arg call, which replaces them in a single pass, so a label that
    // contains "%3" is shown as typed.
    return QStringLiteral("%1 (%2) por %3 sin cobrar. No cuentan en este corte: se quedan guardadas para el "
                          "siguiente turno.")
        .arg(count, labels.join(QStringLiteral(", ")), formatCents(total));
}
