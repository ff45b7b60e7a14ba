#pragma once

#include "ui/design/table/l_data_table_logic.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class LDataTableToolbar;
class LMenuController;
class LTextLabel;
class SPager;

// A toolbar action of a data table.
struct LDataAction
{
    QString key{};
    QString label{};
    QString icon{};
    std::function<void()> onPressed{};
};

// Everything the screen hands the table. The rows' cells are built by buildRow, and only for the
// rows of the page shown; texts, views and groups are per row, by the row's position.
struct LDataTableSpec
{
    QList<LDataColumn> columns{};
    int rowCount = 0;
    std::function<QList<QWidget *>(int)> buildRow{};
    QString emptyText{};
    std::function<void(int)> onRowTap{};
    std::optional<int> selectedRow{};
    std::optional<QString> searchHint{};
    std::optional<QStringList> searchTexts{};
    std::optional<QList<LDataOption>> views{};
    std::optional<QList<QSet<QString>>> rowViews{};
    std::function<QString(int)> countLabel{};
    QList<LDataAction> actions{};
    QList<LDataGroup> groups{};
    bool fitContent = false;
    QString rowKeyPrefix = QStringLiteral("renglon-lista-");
    // An explicit key per row; an empty entry, or none, falls back to the prefix and the index.
    QStringList rowKeys{};
    std::function<void()> onEndReached{};
    std::optional<int> totalCount{};
    // The list is one keyboard stop instead of a stop per row: Up and Down tap the row next to the
    // selected one (the page follows it), Enter and Space tap the selected one again, and the
    // selected row wears the focus ring. The stop stays
    // across setSpec, so a screen that redraws on a pick keeps the focus where it was.
    bool arrowsChoose = false;
};

// The one table control: a toolbar, a header of sortable titles, the rows of the page that fits
// and a pager. Its state (search, view, filters, sort, page) stays while the screen hands it new
// rows with setSpec.
class LDataTable final : public QWidget
{
    Q_OBJECT

public:
    explicit LDataTable(LDataTableSpec spec, QWidget *parent = nullptr);
    ~LDataTable() override;

    // The screen's rebuild: new rows and fields, the same state.
    void setSpec(LDataTableSpec spec);
    const LDataTableSpec &spec() const { return _spec; }
    LDataTableLogic &logic() { return _logic; }
    const LDataTableLogic &logic() const { return _logic; }

    // The visible rows of the last build, and the rows of the page shown.
    const QList<int> &visibleRows() const { return _visible; }
    const QList<int> &shownRows() const { return _shown; }
    int rowHeight() const;
    bool isNarrow() const;
    // How many row controls the table has built since it was made.
    int builtRowCount() const { return _builtRows; }

    // The text key of a row.
    QString rowKey(int row) const;
    // The list's one keyboard stop while arrowsChoose is on: it outlives every setSpec.
    QWidget *keyboardStop() const { return _body; }
    // A cell in the table's default text style: 14 px, tabular figures, one line.
    static LTextLabel *cellText(const QString &text, bool alignEnd = false);

    LMenuController &filterMenu() { return *_menu; }
    // Everything the toolbar and the filter menu change goes through here, then the table builds.
    void change(const std::function<void(LDataTableLogic &)> &edit);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void build();
    void layoutBody();
    void afterLayout();
    // Taps the visible row `by` places from the selected one; 0 taps the selected one again.
    void step(int by);

    LDataTableSpec _spec;
    LDataTableLogic _logic;
    LMenuController *_menu;
    LDataTableToolbar *_toolbar;
    QWidget *_frame;
    QWidget *_header;
    QWidget *_body;
    SPager *_pager;
    LTextLabel *_empty;
    QList<int> _visible;
    QList<int> _shown;
    QList<QWidget *> _rowWidgets;
    int _generation = 0;
    int _builtGeneration = -1;
    int _builtRows = 0;
    int _rowsPerPage = 1;
    bool _afterLayoutQueued = false;
};
