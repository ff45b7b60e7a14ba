#pragma once

#include "data/catalog/catalog_types.h"
#include "domain/catalog/product.h"

#include <QHash>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

// The four views of the products list: everything, what to order, what to mark down, what expires.
enum class ProductsView {
    all,
    order,
    markdown,
    expiring,
};

// What the list reads; each function is one query, so paging stays in SQL.
struct ProductsListSources
{
    std::function<std::vector<Product>(const QString &text, CatalogFilter filter, int limit)> list{};
    std::function<std::vector<Product>(const QString &text, const QString &department, int limit)>
        listByDepartment{};
    std::function<qint64(CatalogFilter filter, const QString &text)> countBy{};
    // Absent without inventory.
    std::function<double(const Product &)> stockOf{};
    std::function<QHash<QString, double>()> dailyRates{};
    std::function<std::vector<Product>(const QString &text)> runningOut{};
    std::function<std::vector<Product>(const QString &text)> expiring{};
    // Whether the product's suggestion cell waits for an approval; absent, none does.
    std::function<bool(const Product &)> hasActionableSuggestion{};
    // Whether the product's suggestion cell proposes a markdown; absent, none does.
    std::function<bool(const Product &)> hasMarkdownSuggestion{};
};

// What one build of the list shows.
struct ProductsListPage
{
    std::vector<Product> rows;
    qint64 total = 0; // active products in the catalogue
    bool hasMore = false;
};

// The decisions of the products list: which rows a search, filter, department and view give, how
// far the list is paged, and when it asks for more.
class ProductsListLogic final
{
public:
    static constexpr int pageSize = 200;

    explicit ProductsListLogic(ProductsListSources sources);

    void setSearch(const QString &text) { _search = text; }
    void setFilter(CatalogFilter filter) { _filter = filter; }
    void setDepartment(std::optional<QString> department) { _department = std::move(department); }
    void setView(ProductsView view) { _view = view; }

    QString search() const { return _search.trimmed(); }
    CatalogFilter filter() const { return _filter; }
    const std::optional<QString> &department() const { return _department; }
    ProductsView view() const { return _view; }
    int limit() const { return _limit; }

    // Reads the rows and the total for the current choices.
    ProductsListPage build();
    // How many products the list would show without a limit: in the all view one count over the
    // catalogue, asked only by whoever shows it rather than at every keystroke; in the other views
    // the rows of the last build.
    qint64 count() const;
    // The table reached its last row: one more page, unless one is already pending.
    bool requestMore();
    // The pending page is due: the limit grows and the caller builds again.
    void growLimit();
    bool isLoadingMore() const { return _loadingMore; }

private:
    std::vector<Product> baseRows();
    void sortByUrgency(std::vector<Product> &rows) const;

    ProductsListSources _sources;
    QString _search{};
    CatalogFilter _filter = CatalogFilter::all;
    std::optional<QString> _department{};
    ProductsView _view = ProductsView::all;
    int _limit = pageSize;
    QString _listKey{};
    bool _loadingMore = false;
    qint64 _rowsShown = 0;
};

QString catalogFilterName(CatalogFilter filter);
// "1,234,567".
QString withThousands(qint64 value);
