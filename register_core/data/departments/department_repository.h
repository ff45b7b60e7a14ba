#pragma once

#include "domain/catalog/department.h"

#include <QStringList>

#include <optional>
#include <vector>

namespace SQLite {
class Database;
}

class Event;

// Reads the departments and projects `department.saved` events. Names are compared folded, so
// "Lácteos" and "lacteos" are one department.
class DepartmentRepository final
{
public:
    explicit DepartmentRepository(SQLite::Database &connection);

    // Departments with their product counts, including names used only by products, by folded name.
    std::vector<DepartmentSummary> summaries() const;
    // The names of `summaries()`, in its order, without counting each department's products.
    QStringList names() const;
    std::vector<Department> listActive() const;
    std::optional<Department> findByName(const QString &name) const;
    // The active products whose department folds to the same text, in catalogue order.
    QStringList productIdsIn(const QString &name) const;
    // The last save in the server's order wins, whatever the registers' clocks say, and a save made
    // here shows at once (see server_ordered_saves.h). A payload without
    // "marginPercent" keeps the stored margin; a null one clears it.
    void applyEvent(const Event &event);

private:
    SQLite::Database &_connection;
};
