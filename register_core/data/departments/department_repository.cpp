/*
 * Answers questions about departments from two sources: the departments table and the free
 * department text that products carry. The two meet only through folded names, so the summaries
 * merge them in memory, the table's spelling and margin winning over a product's text. Writes come
 * in through `applyEvent`, which turns a saved-department event into one row keyed by id. The
 * readers query the database afresh on each call, so they see an applied event at once.
 */
#include "department_repository.h"

#include "data/server_ordered_saves.h"
#include "data/sql_values.h"
#include "domain/base/text_fold.h"
#include "domain/events/department_events.h"
#include "domain/events/event.h"

#include <QHash>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <algorithm>

namespace {

Department departmentFrom(const SQLite::Statement &row)
{
    return Department{textOf(row.getColumn("id")), textOf(row.getColumn("name")),
                      row.getColumn("active").getInt() == 1, optionalInt(row.getColumn("margin_percent"))};
}

// One department text as products write it, with the folded form it is matched by.
struct NamedCount
{
    QString folded;
    QString name;
    qint64 count = 0;
};

// Product department texts and their counts, merged by folded name; the first written form met is
// kept. The query answers a department text and a count per row, in the order of the texts.
std::vector<NamedCount> mergedByFoldedName(SQLite::Statement &query)
{
    // Texts "Bebidas" with 3 products and "bebidas" with 2 come out as one entry, "Bebidas" with
    // 5.
    std::vector<NamedCount> counts;
    // Holds positions in `counts`, not pointers, because the vector may move its entries as it
    // grows.
    QHash<QString, std::size_t> index;
    while (query.executeStep()) {
        const QString name = textOf(query.getColumn("department")).trimmed();
        const QString folded = foldText(name);
        const qint64 count = query.getColumn("n").getInt64();
        const auto found = index.constFind(folded);
        if (found != index.constEnd()) {
            counts[*found].count += count;
        } else {
            // The size is taken before the entry is added, which makes it that entry's position.
            index.insert(folded, counts.size());
            counts.push_back({folded, name, count});
        }
    }
    return counts;
}

// SQL groups by the exact text, so spellings that differ only in case or accents still arrive as
// separate rows and are joined afterwards.
std::vector<NamedCount> productCounts(SQLite::Database &connection)
{
    SQLite::Statement query(connection,
                            "SELECT department, COUNT(*) AS n FROM products WHERE active = 1"
                            " AND department IS NOT NULL AND TRIM(department) <> '' GROUP BY department");
    return mergedByFoldedName(query);
}

// The same texts without their counts, found by hopping from one text to the next along the
// department index: a handful of look-ups however many products the catalogue holds.
std::vector<NamedCount> productDepartmentTexts(SQLite::Database &connection)
{
    // Each step asks for the smallest text greater than the last one. With products in "Aseo" and
    // "Pan" it yields "Aseo", "Pan" and then NULL, which ends the recursion and is dropped by the
    // outer query. An empty catalogue yields just the NULL. The count is a constant 0, so these
    // rows suit callers that need names alone.
    SQLite::Statement query(connection, R"sql(
WITH RECURSIVE texts (department) AS (
    SELECT min(department) FROM products WHERE active = 1 AND department IS NOT NULL
    UNION ALL
    SELECT (SELECT min(department) FROM products WHERE active = 1 AND department > texts.department)
    FROM texts WHERE texts.department IS NOT NULL)
SELECT department, 0 AS n FROM texts WHERE department IS NOT NULL AND TRIM(department) <> '')sql");
    return mergedByFoldedName(query);
}

// The active departments with the products' department texts merged in by folded name, sorted by it.
std::vector<DepartmentSummary> summariesOf(const std::vector<Department> &active,
                                           const std::vector<NamedCount> &counts)
{
    std::vector<std::pair<QString, DepartmentSummary>> byFolded;
    const auto slotOf = [&byFolded](const QString &folded) {
        return std::find_if(byFolded.begin(), byFolded.end(),
                            [&](const auto &entry) { return entry.first == folded; });
    };
    for (const Department &department : active) {
        const QString folded = foldText(department.name);
        const auto counted = std::find_if(counts.begin(), counts.end(),
                                          [&](const NamedCount &count) { return count.folded == folded; });
        // A department no product uses is still listed, with a count of 0.
        DepartmentSummary summary{department.name, counted != counts.end() ? counted->count : 0,
                                  department.marginPercent};
        const auto existing = slotOf(folded);
        if (existing != byFolded.end()) {
            // Two active departments with the same folded name share one slot: the later one
            // replaces the name and margin, and the count is not added twice.
            existing->second = summary;
        } else {
            byFolded.emplace_back(folded, summary);
        }
    }
    // What is left are texts that no active department matches; they are listed in the products'
    // spelling and have no margin.
    for (const NamedCount &count : counts) {
        if (slotOf(count.folded) == byFolded.end()) {
            byFolded.emplace_back(count.folded, DepartmentSummary{count.name, count.count, std::nullopt});
        }
    }
    std::stable_sort(byFolded.begin(), byFolded.end(),
                     [](const auto &left, const auto &right) { return left.first < right.first; });
    std::vector<DepartmentSummary> result;
    result.reserve(byFolded.size());
    for (auto &entry : byFolded) {
        result.push_back(std::move(entry.second));
    }
    return result;
}

} // namespace

DepartmentRepository::DepartmentRepository(SQLite::Database &connection)
    : _connection(connection)
{
}

std::vector<DepartmentSummary> DepartmentRepository::summaries() const
{
    return summariesOf(listActive(), productCounts(_connection));
}

QStringList DepartmentRepository::names() const
{
    QStringList names;
    for (const DepartmentSummary &summary : summariesOf(listActive(), productDepartmentTexts(_connection))) {
        names.append(summary.name);
    }
    return names;
}

std::vector<Department> DepartmentRepository::listActive() const
{
    SQLite::Statement query(_connection,
                            "SELECT * FROM departments WHERE active = 1 ORDER BY normalized_name");
    std::vector<Department> departments;
    while (query.executeStep()) {
        departments.push_back(departmentFrom(query));
    }
    return departments;
}

std::optional<Department> DepartmentRepository::findByName(const QString &name) const
{
    SQLite::Statement query(_connection,
                            "SELECT * FROM departments WHERE normalized_name = ? AND active = 1 LIMIT 1");
    // Matches because `applyEvent` stores `normalized_name` with the same `foldText`. If the
    // folding changed, rows already stored could no longer be found by name until they were
    // rewritten.
    query.bind(1, utf8(foldText(name)));
    if (!query.executeStep()) {
        return std::nullopt;
    }
    return departmentFrom(query);
}

QStringList DepartmentRepository::productIdsIn(const QString &name) const
{
    const QString folded = foldText(name);
    SQLite::Statement query(
        _connection, "SELECT id, department FROM products WHERE active = 1 AND department IS NOT NULL");
    // Products store their department unfolded, so the comparison is made here, row by row over
    // the active products that have one. The cost grows with the catalogue, not with the size of
    // the department.
    QStringList ids;
    while (query.executeStep()) {
        if (foldText(textOf(query.getColumn("department"))) == folded) {
            ids.append(textOf(query.getColumn("id")));
        }
    }
    return ids;
}

void DepartmentRepository::applyEvent(const Event &event)
{
    const Department department = departmentSavedFromJson(event.payload());
    // Must come before any write: a superseded event leaves the row untouched.
    if (supersededByUnsentSave(_connection, event, "$.departmentId", department.id)) {
        return;
    }
    // The upsert below always sets the margin column, so the stored value is read first to be
    // written back when the payload says nothing of it. With 30 stored, a payload without the key
    // writes 30 again, while one with a null margin writes none.
    SQLite::Statement stored(_connection, "SELECT margin_percent FROM departments WHERE id = ?");
    stored.bind(1, utf8(department.id));
    std::optional<qint64> margin;
    if (stored.executeStep()) {
        margin = optionalInt(stored.getColumn("margin_percent"));
    }
    if (event.payload().contains("marginPercent")) {
        margin = department.marginPercent;
    }
    // Conflicts are resolved on the id alone, so a renamed department updates its own row, and a
    // deletion is the same write with `active` at 0.
    SQLite::Statement upsert(_connection,
                             "INSERT INTO departments (id, name, normalized_name, active, updated_at, source,"
                             " margin_percent) VALUES (?, ?, ?, ?, ?, ?, ?) ON CONFLICT (id) DO UPDATE SET"
                             " name = excluded.name, normalized_name = excluded.normalized_name,"
                             " active = excluded.active, updated_at = excluded.updated_at,"
                             " source = excluded.source, margin_percent = excluded.margin_percent");
    upsert.bind(1, utf8(department.id));
    upsert.bind(2, utf8(department.name));
    upsert.bind(3, utf8(foldText(department.name)));
    upsert.bind(4, department.active ? 1 : 0);
    // The time comes from the event, not from a clock read here, so applying the same event again
    // gives the same row.
    upsert.bind(5, utf8(event.occurredAt().toIso()));
    upsert.bind(6, utf8(event.source()));
    bindOptional(upsert, 7, margin);
    upsert.exec();
}
