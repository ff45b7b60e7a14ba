#pragma once

#include "data/starter_catalog/base_catalog_types.h"
#include "domain/catalog/product.h"

#include <QSet>
#include <QString>

#include <optional>
#include <vector>

// The starter catalogue's products of one department, in the catalogue's order.
struct BaseCatalogDepartment
{
    QString name;
    std::vector<BaseCatalogEntry> entries;
};

// How many of a department's products are taken (not left out).
struct BaseCatalogTally
{
    int selected = 0;
    int total = 0;

    bool all() const { return selected == total; }
    bool mixed() const { return selected > 0 && selected < total; }
};

// The decisions of the starter-catalogue picker. It never stores anything: every change is a new
// set of left-out codes for its owner, who seeds the catalogue with it (an empty set takes all).
namespace BaseCatalogPicking {

inline constexpr int rowHeight = 46;

// Departments by their number of products, largest first (equal sizes by name); a product without
// a department goes under "Otros".
std::vector<BaseCatalogDepartment> departmentsOf(const std::vector<BaseCatalogEntry> &entries);
BaseCatalogTally tallyOf(const BaseCatalogDepartment &department, const QSet<QString> &excluded);
int selectedCount(const std::vector<BaseCatalogEntry> &entries, const QSet<QString> &excluded);
// "7 de 12", or only the size when every product is taken.
QString tallyText(const BaseCatalogTally &tally);
// "1,234 de 2,000 productos".
QString countText(int selected, int total);
// A department's check: takes every product when some are left out, else leaves them all out.
QSet<QString> toggledDepartment(const BaseCatalogDepartment &department, const QSet<QString> &excluded);
QSet<QString> toggledProduct(const QString &code, const QSet<QString> &excluded);
// The products whose description (lower case, accents kept) or code holds the trimmed search.
std::vector<BaseCatalogEntry> matching(const BaseCatalogDepartment &department, const QString &search);
// The open department's list: its rows, at least one row high and at most `maxHeight`.
int listHeight(int rows, int maxHeight);

// A catalogue description cut into the product's name and its presentation ("600 ml"), when it
// ends with an amount and a unit.
struct SplitDescription
{
    QString name;
    std::optional<QString> presentation;
};
SplitDescription splitPresentation(const QString &description);
// The preview's line under its departments: "y 3 departamentos más"; none when all are listed.
std::optional<QString> moreDepartmentsText(int departments, int listed);
// The product a sample card draws its icon for: the entry as the catalogue would hold it, unpriced.
Product sampleProduct(const BaseCatalogEntry &entry);
// Sample cards per row of the preview and the width of each at an available width.
int cardsPerRow(qreal width);
qreal cardWidth(qreal width);

} // namespace BaseCatalogPicking
