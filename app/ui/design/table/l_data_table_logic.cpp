/*
 * Decides which rows of the data table show, in what order and on which page, and words its filter
 * labels. visible() passes each row of the stored content through the search, the view and the
 * group choices and sorts what is left; pageFor() turns their number and the height into a slice
 * of that list. Results are worked out afresh at each call. The view, choices, sort column and
 * page outlive setContent(), so the readers must cope with keys and indexes that the present
 * content does not have.
 */
#include "ui/design/table/l_data_table_logic.h"

#include <algorithm>
#include <cmath>

// Folds one UTF-16 unit into one unit, so the result has the length of the input and can be
// written through a raw pointer. "ÁRBOL Ñ" becomes "arbol ñ". Accents stored as separate combining
// characters stay, since the cases match precomposed letters.
QString dataTableFold(const QString &text)
{
    QString folded(text.size(), Qt::Uninitialized);
    QChar *out = folded.data();
    for (const QChar c : text) {
        char16_t unit = c.unicode();
        if (unit < 0x80) {
            if (unit >= u'A' && unit <= u'Z') {
                unit = char16_t(unit + 32);
            }
            *out++ = QChar(unit);
            continue;
        }
        unit = QChar(unit).toLower().unicode();
        switch (unit) {
        case u'á':
        case u'à':
            unit = u'a';
            break;
        case u'é':
        case u'è':
            unit = u'e';
            break;
        case u'í':
        case u'ì':
            unit = u'i';
            break;
        case u'ó':
        case u'ò':
            unit = u'o';
            break;
        case u'ú':
        case u'ù':
        case u'ü':
            unit = u'u';
            break;
        default:
            break;
        }
        *out++ = QChar(unit);
    }
    return folded;
}

namespace {

// Sorts by the keys' natural order. Keys of one kind (all texts, all numbers) are compared as
// such, which is what large tables have; anything else goes through the variant's comparison.
void sortRows(QList<int> &rows, const std::function<QVariant(int)> &sortKey, int rowCount, bool ascending)
{
    // Keys are stored by row number, not by place in rows, so the comparisons can look them up
    // while rows is being reordered; slots of filtered-out rows stay unset. Reading each key once
    // also keeps sortKey out of the comparisons.
    QList<QVariant> keys(rowCount);
    bool texts = true;
    bool numbers = true;
    for (const int row : rows) {
        QVariant key = sortKey(row);
        const int type = key.metaType().id();
        texts = texts && type == QMetaType::QString;
        numbers = numbers
                  && (type == QMetaType::Int || type == QMetaType::LongLong || type == QMetaType::Double
                      || type == QMetaType::UInt || type == QMetaType::ULongLong);
        keys[row] = std::move(key);
    }
    // Descending swaps the arguments instead of reversing the result, so rows with equal keys keep
    // their content order both ways: keys 5, 3, 5 give rows 1, 0, 2 ascending and 0, 2, 1
    // descending.
    const auto order = [ascending](auto &&less) {
        return [ascending, less](int a, int b) { return ascending ? less(a, b) : less(b, a); };
    };
    if (texts) {
        QList<QString> text(rowCount);
        for (const int row : rows) {
            text[row] = keys.at(row).toString();
        }
        std::stable_sort(rows.begin(), rows.end(),
                         order([&](int a, int b) { return text.at(a) < text.at(b); }));
    } else if (numbers) {
        QList<double> number(rowCount);
        for (const int row : rows) {
            number[row] = keys.at(row).toDouble();
        }
        std::stable_sort(rows.begin(), rows.end(),
                         order([&](int a, int b) { return number.at(a) < number.at(b); }));
    } else {
        std::stable_sort(rows.begin(), rows.end(), order([&](int a, int b) {
                             return QVariant::compare(keys.at(a), keys.at(b)) == QPartialOrdering::Less;
                         }));
    }
}

} // namespace

void LDataTableLogic::setContent(LDataContent content)
{
    _content = std::move(content);
}

void LDataTableLogic::setQuery(const QString &query)
{
    _query = query;
    _page = 0;
}

std::optional<QString> LDataTableLogic::filter() const
{
    // The first read settles the choice even when there are no views yet; views that arrive later
    // do not set it, and it stays empty until setView().
    if (!_filterRead) {
        _filterRead = true;
        if (_content.views && !_content.views->isEmpty()) {
            _filter = _content.views->first().key;
        }
    }
    return _filter;
}

bool LDataTableLogic::todos() const
{
    const std::optional<QString> current = filter();
    if (!current) {
        return true;
    }
    return _content.views && !_content.views->isEmpty() && *current == _content.views->first().key;
}

int LDataTableLogic::activeCount() const
{
    // A view other than the first counts as one filter and each chosen option as one more: another
    // view with two options in one group and one in a second gives 4.
    int count = todos() ? 0 : 1;
    for (const QSet<QString> &chosen : _selection) {
        count += int(chosen.size());
    }
    return count;
}

void LDataTableLogic::setView(const QString &key)
{
    // Marks the first read as done; otherwise a later filter() would replace the key set here with
    // the first view.
    filter();
    _filter = key;
}

void LDataTableLogic::chooseView(const QString &key)
{
    _page = 0;
    setView(key);
}

void LDataTableLogic::toggle(const QString &groupId, const QString &optionKey)
{
    QSet<QString> chosen = _selection.value(groupId);
    if (chosen.contains(optionKey)) {
        chosen.remove(optionKey);
    } else {
        chosen.insert(optionKey);
    }
    _selection.insert(groupId, chosen);
}

QSet<QString> LDataTableLogic::selectedIn(const QString &groupId) const
{
    return _selection.value(groupId);
}

void LDataTableLogic::clearFilters()
{
    if (_content.views && !_content.views->isEmpty()) {
        setView(_content.views->first().key);
    }
    for (auto it = _selection.begin(); it != _selection.end(); ++it) {
        it->clear();
    }
}

void LDataTableLogic::tapSort(int column)
{
    if (_sortColumn != column) {
        _sortColumn = column;
        _ascending = true;
    } else if (_ascending) {
        _ascending = false;
    } else {
        _sortColumn.reset();
        _ascending = true;
    }
}

bool LDataTableLogic::setRange(const LDataRange &range)
{
    if (_range == range) {
        return false;
    }
    _range = range;
    return true;
}

void LDataTableLogic::tapSection(const QString &id)
{
    if (_openSection == id) {
        _openSection.reset();
    } else {
        _openSection = id;
    }
}

// A row must pass the search, the view and each group with a choice, while within a group one
// matching chosen option is enough. Rows past the end of a per-row list fail the test that uses
// it: with 5 rows and 3 search texts, a search hides rows 3 and 4.
QList<int> LDataTableLogic::visible() const
{
    const QString needle = dataTableFold(_query.trimmed());
    const bool searching = !needle.isEmpty() && _content.searchTexts.has_value();
    const bool allViews = todos() || !_content.rowViews.has_value();
    const std::optional<QString> view = filter();
    QList<const LDataGroup *> active;
    for (const LDataGroup &group : _content.groups) {
        if (!_selection.value(group.id).isEmpty()) {
            active << &group;
        }
    }
    QList<int> rows;
    rows.reserve(_content.rowCount);
    for (int i = 0; i < _content.rowCount; ++i) {
        if (searching) {
            const QStringList &texts = *_content.searchTexts;
            if (i >= texts.size() || !dataTableFold(texts.at(i)).contains(needle)) {
                continue;
            }
        }
        if (!allViews) {
            const QList<QSet<QString>> &views = *_content.rowViews;
            if (i >= views.size() || !view || !views.at(i).contains(*view)) {
                continue;
            }
        }
        bool inGroups = true;
        for (const LDataGroup *group : active) {
            if (i >= group->values.size() || !_selection.value(group->id).contains(group->values.at(i))) {
                inGroups = false;
                break;
            }
        }
        if (inGroups) {
            rows << i;
        }
    }
    // The sort column can outlast the columns it was tapped on; an index out of range or a column
    // without a key leaves the content's order.
    if (_sortColumn && *_sortColumn >= 0 && *_sortColumn < _content.columns.size()) {
        const auto &sortKey = _content.columns.at(*_sortColumn).sortKey;
        if (sortKey) {
            sortRows(rows, sortKey, _content.rowCount, _ascending);
        }
    }
    return rows;
}

QString LDataTableLogic::emptyMessage(const QString &emptyText) const
{
    const QString trimmed = _query.trimmed();
    if (!trimmed.isEmpty()) {
        return QStringLiteral("Nada coincide con «") + trimmed + QStringLiteral("».");
    }
    return emptyText;
}

// A height of 400 with rows of 48 fits 8; 20 visible rows then make (20 + 7) / 8 = 3 pages, and a
// stored page of 5 is shown as page 2, from row 16 up to but not including 20. The stored page is
// not changed. With no visible rows there are 0 pages and the slice is empty.
LDataPage LDataTableLogic::pageFor(int visibleCount, std::optional<qreal> availableHeight,
                                   int rowHeight) const
{
    LDataPage page;
    if (availableHeight) {
        const qreal fit = std::floor(*availableHeight / std::max(1, rowHeight));
        // At least one row keeps the page count below from dividing by zero, and the upper bound
        // keeps the conversion to int in range.
        page.rowsPerPage = int(std::clamp<qreal>(fit, 1, 1048576));
    } else {
        page.rowsPerPage = std::max(1, visibleCount);
    }
    page.pages = (visibleCount + page.rowsPerPage - 1) / page.rowsPerPage;
    page.shown = std::clamp(_page, 0, std::max(0, page.pages - 1));
    page.first = page.rowsPerPage * page.shown;
    page.end = std::min(page.first + page.rowsPerPage, visibleCount);
    return page;
}

std::optional<int> LDataTableLogic::viewCount(const QString &key) const
{
    if (!_content.views || _content.views->isEmpty() || !_content.rowViews
        || _content.views->first().key == key) {
        return std::nullopt;
    }
    int count = 0;
    for (const QSet<QString> &views : *_content.rowViews) {
        count += views.contains(key) ? 1 : 0;
    }
    return count;
}

int LDataTableLogic::optionCount(const LDataGroup &group, const QString &optionKey) const
{
    return int(std::count(group.values.begin(), group.values.end(), optionKey));
}

QString LDataTableLogic::viewSummary() const
{
    const std::optional<QString> current = filter();
    if (current && _content.views) {
        for (const LDataOption &view : *_content.views) {
            if (view.key == *current) {
                return view.label;
            }
        }
    }
    return {};
}

QString LDataTableLogic::filterButtonLabel() const
{
    // With a count of 1 and a view other than the first, that view is the sole filter, so its name
    // can stand for the whole.
    if (!todos() && activeCount() == 1) {
        QString label = viewSummary();
        if (!label.isEmpty()) {
            return label;
        }
    }
    return QStringLiteral("Filtros");
}

QString LDataTableLogic::groupSummary(const LDataGroup &group) const
{
    const qsizetype chosen = selectedIn(group.id).size();
    if (chosen == 0) {
        return QStringLiteral("Todos");
    }
    return QStringLiteral("%1 %2").arg(chosen).arg(chosen == 1 ? QStringLiteral("elegido")
                                                               : QStringLiteral("elegidos"));
}
