#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>

// A column of the data table. A column with a sort key sorts its rows by the key's values
// (numbers by value, texts by character code, times by instant).
struct LDataColumn
{
    QString label{};
    std::optional<qreal> width{};
    int flex = 1;
    bool alignEnd = false;
    std::function<QVariant(int)> sortKey{};
};

// A view, or an option of a filter group: its key and its label.
struct LDataOption
{
    QString key{};
    QString label{};
};

// A filter group of the filter menu; values holds, per row, the key of the option the row has.
struct LDataGroup
{
    QString id{};
    QString label{};
    QList<LDataOption> options{};
    QStringList values{};
};

// What the table knows of its rows, apart from their cells: every per-row list is indexed by the
// row's position and may be shorter than the rows.
struct LDataContent
{
    QList<LDataColumn> columns{};
    int rowCount = 0;
    std::optional<QStringList> searchTexts{};
    std::optional<QList<LDataOption>> views{};
    std::optional<QList<QSet<QString>>> rowViews{};
    QList<LDataGroup> groups{};
    std::optional<int> totalCount{};
};

// The page last laid out: first and last row numbers (from 1), the page and the page count.
struct LDataRange
{
    int first = 0;
    int last = 0;
    int page = 0;
    int pages = 0;

    bool operator==(const LDataRange &) const = default;
};

// Where the shown page stands among the visible rows.
struct LDataPage
{
    int rowsPerPage = 1;
    int pages = 0;
    int shown = 0;
    int first = 0;
    int end = 0;
};

// The search's own folding: lower case, and only the accents of á à é è í ì ó ò ú ù ü taken
// off; ñ and other marks stay, blanks stay as they are.
QString dataTableFold(const QString &text);

// The decisions of the data table: which rows show and in which order, the views and filter
// groups, sorting and paging. It keeps the table's state across new contents.
class LDataTableLogic final
{
public:
    // New rows and lists from the screen; the state stays.
    void setContent(LDataContent content);
    const LDataContent &content() const { return _content; }

    const QString &query() const { return _query; }
    // Typing in the search: the page goes back to the first.
    void setQuery(const QString &query);

    // The current view; the first read takes the first view.
    std::optional<QString> filter() const;
    bool todos() const;
    int activeCount() const;
    // Sets the view; the page stays.
    void setView(const QString &key);
    // The views control: the page goes back to the first, then the view is set.
    void chooseView(const QString &key);
    void toggle(const QString &groupId, const QString &optionKey);
    QSet<QString> selectedIn(const QString &groupId) const;
    // Back to the first view and no group choice; the search and the page stay.
    void clearFilters();

    std::optional<int> sortColumn() const { return _sortColumn; }
    bool ascending() const { return _ascending; }
    // Unsorted, ascending, descending, unsorted again on the same column.
    void tapSort(int column);

    int page() const { return _page; }
    void setPage(int page) { _page = page; }
    const std::optional<LDataRange> &range() const { return _range; }
    // Stores the layout's range; true when it changed.
    bool setRange(const LDataRange &range);

    const std::optional<QString> &openSection() const { return _openSection; }
    // Opens the section, or closes it when it is the open one.
    void tapSection(const QString &id);

    // The visible rows in the order they show.
    QList<int> visible() const;
    QString emptyMessage(const QString &emptyText) const;

    // The page to show of a number of visible rows in a height (none: unbounded).
    LDataPage pageFor(int visibleCount, std::optional<qreal> availableHeight, int rowHeight) const;

    // Rows (all of them) in a view, or none for the first view and without row views.
    std::optional<int> viewCount(const QString &key) const;
    int optionCount(const LDataGroup &group, const QString &optionKey) const;
    QString filterButtonLabel() const;
    QString viewSummary() const;
    QString groupSummary(const LDataGroup &group) const;

private:
    LDataContent _content;
    QString _query;
    mutable bool _filterRead = false;
    mutable std::optional<QString> _filter;
    QHash<QString, QSet<QString>> _selection;
    std::optional<QString> _openSection = QStringLiteral("mostrar");
    std::optional<int> _sortColumn;
    bool _ascending = true;
    int _page = 0;
    std::optional<LDataRange> _range;
};
