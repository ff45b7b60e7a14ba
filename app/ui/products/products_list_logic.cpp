/*
 * Chooses and pages the rows of the products list from the query functions it is given. Setters
 * only store a choice; build() reads the rows, puts the urgent ones first when nothing narrows the
 * list, and leaves behind the row count that count() returns outside the all view. Paging is a
 * handshake: requestMore() claims the next page, growLimit() releases the claim and raises the
 * limit, and the caller then builds again.
 */
#include "ui/products/products_list_logic.h"

#include <algorithm>

QString catalogFilterName(CatalogFilter filter)
{
    switch (filter) {
    case CatalogFilter::all:
        return QStringLiteral("all");
    case CatalogFilter::priced:
        return QStringLiteral("priced");
    case CatalogFilter::unpriced:
        return QStringLiteral("unpriced");
    case CatalogFilter::lowStock:
        return QStringLiteral("lowStock");
    case CatalogFilter::kits:
        return QStringLiteral("kits");
    case CatalogFilter::bulk:
        return QStringLiteral("bulk");
    case CatalogFilter::inactive:
        return QStringLiteral("inactive");
    }
    return QStringLiteral("all");
}

QString withThousands(qint64 value)
{
    QString digits = QString::number(value < 0 ? -value : value);
    // Works from the right, so an insertion does not shift the places still to come: 1234567 gets
    // commas at 4 and then at 1. Stopping at 0 keeps "123" free of a leading comma.
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3) {
        digits.insert(at, QLatin1Char(','));
    }
    return value < 0 ? QLatin1Char('-') + digits : digits;
}

ProductsListLogic::ProductsListLogic(ProductsListSources sources)
    : _sources(std::move(sources))
{
}

std::vector<Product> ProductsListLogic::baseRows()
{
    // A new search, filter or department starts again from the first page.
    const QString key = search() + QLatin1Char('|') + catalogFilterName(_filter) + QLatin1Char('|')
                        + _department.value_or(QString());
    if (key != _listKey) {
        _listKey = key;
        _limit = pageSize;
    }
    // A department takes the place of the filter in the query, though the filter still counts in
    // the key above.
    if (_department) {
        return _sources.listByDepartment(search(), *_department, _limit);
    }
    return _sources.list(search(), _filter, _limit);
}

ProductsListPage ProductsListLogic::build()
{
    ProductsListPage page;
    std::vector<Product> base = baseRows();
    // Must be worked out before the switch, which moves `base` away. At a limit of 200, 200 rows
    // mean there may be more; after growing to 400, 250 rows mean the end.
    const bool pageCameBackFull = static_cast<int>(base.size()) >= _limit;
    switch (_view) {
    case ProductsView::all:
        page.rows = std::move(base);
        break;
    case ProductsView::order:
        page.rows = _sources.runningOut(search());
        break;
    case ProductsView::expiring:
        page.rows = _sources.expiring(search());
        break;
    case ProductsView::markdown:
        for (Product &product : base) {
            if (_sources.hasMarkdownSuggestion && _sources.hasMarkdownSuggestion(product)) {
                page.rows.push_back(std::move(product));
            }
        }
        break;
    }
    // Orders only the rows already read, so urgency does not bring in products beyond the limit.
    // Once a search, department or filter is set, the order of the query stands.
    if (search().isEmpty() && !_department && _filter == CatalogFilter::all) {
        sortByUrgency(page.rows);
    }
    page.total = _sources.countBy(CatalogFilter::all, QString());
    // The list has more while its pages come back full: a page shorter than the limit is the end,
    // with or without a department, and no count of every match is read per keystroke.
    page.hasMore = _view == ProductsView::all && pageCameBackFull;
    _rowsShown = static_cast<qint64>(page.rows.size());
    return page;
}

qint64 ProductsListLogic::count() const
{
    return _view == ProductsView::all ? _sources.countBy(_filter, search()) : _rowsShown;
}

void ProductsListLogic::sortByUrgency(std::vector<Product> &rows) const
{
    const QHash<QString, double> rates =
        _sources.dailyRates ? _sources.dailyRates() : QHash<QString, double>();
    std::vector<std::pair<double, Product>> ranked;
    ranked.reserve(rows.size());
    for (Product &product : rows) {
        // Lower comes first: -1000 puts a waiting suggestion at the top, and 99 sets a product
        // without recent sales far back. Between them stand the days of cover, so 10 in stock at 4
        // a day ranks as 2.5.
        double urgency = 99;
        if (_sources.hasActionableSuggestion && _sources.hasActionableSuggestion(product)) {
            urgency = -1000;
        } else {
            const double rate = rates.value(product.id, 0);
            if (rate > 0) {
                urgency = (_sources.stockOf ? _sources.stockOf(product) : 0) / rate;
            }
        }
        ranked.emplace_back(urgency, std::move(product));
    }
    // Stable, so products of equal urgency, such as the many at 99, keep the order the query gave
    // them.
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto &left, const auto &right) { return left.first < right.first; });
    rows.clear();
    for (auto &entry : ranked) {
        rows.push_back(std::move(entry.second));
    }
}

bool ProductsListLogic::requestMore()
{
    // Reaching the last row can be reported repeatedly; only the first report gets true. That
    // caller must follow with growLimit(), or further requests stay refused.
    if (_loadingMore) {
        return false;
    }
    _loadingMore = true;
    return true;
}

void ProductsListLogic::growLimit()
{
    _loadingMore = false;
    _limit += pageSize;
}
