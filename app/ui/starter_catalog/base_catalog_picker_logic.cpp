/*
 * Holds the picker's rules as functions without state, apart from one compiled pattern: grouping,
 * counting, toggling, searching and the sizes and texts that go with them. Choices are kept as the
 * codes left out, so a code that is not in the set is taken, and entries with the same code are
 * taken or left out together. The toggles copy the set they are given and return the changed copy.
 */
#include "ui/starter_catalog/base_catalog_picker_logic.h"

#include "l10n/money_format.h"

#include <QRegularExpression>

#include <algorithm>
#include <map>

namespace BaseCatalogPicking {

std::vector<BaseCatalogDepartment> departmentsOf(const std::vector<BaseCatalogEntry> &entries)
{
    std::map<QString, std::vector<BaseCatalogEntry>> byName;
    for (const BaseCatalogEntry &entry : entries) {
        // Trimming only decides whether the name is blank; otherwise the group uses the name as
        // written. An entry that already says "Otros" joins those without a department.
        const QString name =
            entry.department.trimmed().isEmpty() ? QStringLiteral("Otros") : entry.department;
        byName[name].push_back(entry);
    }
    std::vector<BaseCatalogDepartment> departments;
    departments.reserve(byName.size());
    for (auto &[name, products] : byName) {
        // The products are moved out of the map, which is not read again; the name is a map key
        // and can only be copied.
        departments.push_back({name, std::move(products)});
    }
    // The map gave them by name: a stable sort by size keeps that order among equals.
    std::stable_sort(departments.begin(), departments.end(),
                     [](const BaseCatalogDepartment &a, const BaseCatalogDepartment &b) {
                         return a.entries.size() > b.entries.size();
                     });
    return departments;
}

BaseCatalogTally tallyOf(const BaseCatalogDepartment &department, const QSet<QString> &excluded)
{
    return {selectedCount(department.entries, excluded), static_cast<int>(department.entries.size())};
}

// Counts entries, not codes in the set, so codes left out from other departments do not change the
// result.
int selectedCount(const std::vector<BaseCatalogEntry> &entries, const QSet<QString> &excluded)
{
    return static_cast<int>(std::count_if(entries.begin(), entries.end(), [&](const BaseCatalogEntry &entry) {
        return !excluded.contains(entry.code);
    }));
}

QString tallyText(const BaseCatalogTally &tally)
{
    if (tally.all()) {
        return groupedCount(tally.total);
    }
    return groupedCount(tally.selected) + QStringLiteral(" de ") + groupedCount(tally.total);
}

QString countText(int selected, int total)
{
    return groupedCount(selected) + QStringLiteral(" de ") + groupedCount(total)
           + QStringLiteral(" productos");
}

QSet<QString> toggledDepartment(const BaseCatalogDepartment &department, const QSet<QString> &excluded)
{
    QSet<QString> result = excluded;
    // Decided once, before the set changes: with 7 of 12 taken, all 12 codes leave the set; with
    // 12 of 12, all 12 go in. Codes of other departments stay as they were.
    const bool takeAll = !tallyOf(department, excluded).all();
    for (const BaseCatalogEntry &entry : department.entries) {
        if (takeAll) {
            result.remove(entry.code);
        } else {
            result.insert(entry.code);
        }
    }
    return result;
}

QSet<QString> toggledProduct(const QString &code, const QSet<QString> &excluded)
{
    QSet<QString> result = excluded;
    // remove() tells whether the code was there, so a code that was not left out is added instead.
    if (!result.remove(code)) {
        result.insert(code);
    }
    return result;
}

std::vector<BaseCatalogEntry> matching(const BaseCatalogDepartment &department, const QString &search)
{
    const QString wanted = search.trimmed().toLower();
    // A search of nothing but spaces also gives the whole department.
    if (wanted.isEmpty()) {
        return department.entries;
    }
    std::vector<BaseCatalogEntry> found;
    for (const BaseCatalogEntry &entry : department.entries) {
        if (entry.description.toLower().contains(wanted) || entry.code.contains(wanted)) {
            found.push_back(entry);
        }
    }
    return found;
}

int listHeight(int rows, int maxHeight)
{
    // The inner maximum keeps the upper bound from falling below the lower one, which std::clamp
    // does not allow. With a limit of 260, 0 rows give 46, 3 give 138 and 10 give 260.
    return std::clamp(rows * rowHeight, rowHeight, std::max(rowHeight, maxHeight));
}

SplitDescription splitPresentation(const QString &description)
{
    // Needs a space before the amount and allows a final period: "Refresco 1.5 L." matches, while
    // "600 ml" alone does not and stays whole as the name.
    static const QRegularExpression unitAtEnd(
        QStringLiteral(R"(\s(\d+(?:[.,]\d+)?\s?(?:ml|lts?|lt|l|kgs?|kg|grs?|gr|g|pzas?|pza|pz|oz|cc))\.?$)"),
        QRegularExpression::CaseInsensitiveOption);
    const QString trimmed = description.trimmed();
    const QRegularExpressionMatch match = unitAtEnd.match(trimmed);
    if (!match.hasMatch() || match.capturedStart() == 0) {
        return {trimmed, std::nullopt};
    }
    // The first group leaves out the space before and the period after, so that example gives
    // "Refresco" and "1.5 L".
    return {trimmed.left(match.capturedStart()).trimmed(), match.captured(1).trimmed()};
}

std::optional<QString> moreDepartmentsText(int departments, int listed)
{
    const int more = departments - listed;
    if (more <= 0) {
        return std::nullopt;
    }
    return QStringLiteral("y ") + groupedCount(more)
           + (more == 1 ? QStringLiteral(" departamento más") : QStringLiteral(" departamentos más"));
}

int cardsPerRow(qreal width)
{
    return width >= 420 ? 3 : 2;
}

qreal cardWidth(qreal width)
{
    const int perRow = cardsPerRow(width);
    // Takes off the 10-pixel gaps between cards before dividing: a width of 400 gives two cards of
    // 195, and 420 gives three of about 133.3.
    return (width - (perRow - 1) * 10.0) / perRow;
}

Product sampleProduct(const BaseCatalogEntry &entry)
{
    Product product;
    product.id = baseProductId(entry.code);
    product.code = entry.code;
    product.description = entry.description;
    const QString department = entry.department.trimmed();
    // A blank department is left unset here, not named "Otros" as in the grouping.
    if (!department.isEmpty()) {
        product.department = department;
    }
    return product;
}

} // namespace BaseCatalogPicking
