#pragma once

#include "domain/business/business_settings.h"

#include <QString>
#include <QtGlobal>

#include <optional>

namespace SQLite {
class Database;
}

class Clock;
class UlidGenerator;

// The `departments` table as the register's start and the business settings see it. Margins
// written here record no event: they travel in the business configuration instead.

// Creates the table, its index and later columns when missing, and moves the legacy
// `department_margin` rows in, leaving that table empty.
void ensureDepartmentCatalog(SQLite::Database &connection, const Clock &clock, UlidGenerator &ids);
// Sets the margin of the department of that folded name (an active one first, else a deleted
// one); with no such department and a margin, creates it. A blank name does nothing.
void upsertDepartmentMarginByName(SQLite::Database &connection, const QString &name,
                                  std::optional<qint64> marginPercent, const Clock &clock,
                                  UlidGenerator &ids);
// The active departments that have a margin, in folded-name order.
DepartmentMargins readDepartmentMarginsFrom(SQLite::Database &connection);
