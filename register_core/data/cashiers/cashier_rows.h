#pragma once

#include "data/sql_values.h"
#include "domain/business/cashier.h"

#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace SQLite {
class Database;
class Statement;
} // namespace SQLite

// A stored person: the value the rest of the register sees, plus the PIN material and change
// stamps that stay inside the cashier store.
struct CashierRow
{
    Cashier cashier;
    QString pinHash; // legacy fast hash; empty when the row has none
    std::optional<QString> pinVerifier;
    std::optional<QString> pinIndex;
    bool pinPending = false;
    QString createdAt;
    std::optional<QString> updatedAt;
    QString source;
};

// "SELECT <columns> FROM cashiers " followed by `rest` (a WHERE or ORDER BY of the code's own).
std::string selectCashiers(const char *rest);
// Steps through a query made with selectCashiers.
std::vector<CashierRow> readCashierRows(SQLite::Statement &query);
std::optional<CashierRow> findCashierRow(SQLite::Database &database, const QString &id);

// The old fast hash of a PIN, still accepted where a person has nothing better.
QString legacyPinHash(const QString &id, const QString &pin);
// Every PIN the register sets is exactly four ASCII digits, so nothing else can be anyone's PIN.
bool isFourDigitPin(const QString &pin);

// One owner per business: with none, the oldest person becomes owner; of several, the oldest stays
// and the others become admins; the owner is always active.
void normalizeOwners(SQLite::Database &database);
