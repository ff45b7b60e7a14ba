/*
 * Draws a sortable, paged table from two inputs: the spec the screen hands over and the state kept
 * in the logic object. setSpec, change and the window watch all end in build(), which works out
 * the visible rows, refreshes toolbar and header and calls layoutBody(); a resize calls
 * layoutBody() alone. Row widgets are remade only when the list of shown rows or the generation
 * counter differs, so a change in how a row looks must raise _generation. Sort taps and page picks
 * come back through change(), while the body's keys go to step(), which calls the screen's
 * onRowTap.
 */
#include "ui/design/table/l_data_table.h"

#include "ui/design/buttons/l_tap.h"
#include "ui/design/frames/l_wrap.h"
#include "ui/design/overlay/l_menu.h"
#include "ui/design/signal/l_signal.h"
#include "ui/design/signal/l_signal_pager.h"
#include "ui/design/table/l_data_table_toolbar.h"
#include "ui/design/tokens/l_text_label.h"
#include "ui/design/tokens/l_window_watch.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr int headerHeight = 34;
constexpr qreal frameRadius = 10;

LTextStyle cellStyle()
{
    // Tabular figures give every digit the same width, so numbers line up from row to row.
    return {.size = 14, .colour = QColor::fromRgba(LPalette::ink), .figures = LFigures::tabular};
}

LTextStyle titleStyle(bool sorted)
{
    return {.size = 12, .weight = 700, .colour = QColor::fromRgba(sorted ? LPalette::ink : LPalette::muted)};
}

LTextStyle arrowStyle()
{
    return {.size = 9, .colour = QColor::fromRgba(LPalette::accent)};
}

struct ColumnBox
{
    qreal x;
    qreal width;
};

// Fixed columns take their width; the others share what is left by their flex.
QList<ColumnBox> columnBoxes(const QList<LDataColumn> &columns, qreal total)
{
    qreal fixed = 0;
    int flex = 0;
    for (const LDataColumn &column : columns) {
        if (column.width) {
            fixed += *column.width;
        } else {
            // A negative flex counts as 0 here and again when the widths are handed out, so the
            // shares add up to the space left.
            flex += std::max(0, column.flex);
        }
    }
    // With a total of 600, one fixed column of 120 and flexes 1 and 3, the share is 480 / 4 = 120
    // and the widths are 120, 120 and 360. When the fixed columns use up the total, the share is 0
    // and the flexible columns get no width.
    const qreal share = flex > 0 ? std::max<qreal>(0, total - fixed) / flex : 0;
    QList<ColumnBox> boxes;
    qreal x = 0;
    for (const LDataColumn &column : columns) {
        const qreal width = column.width ? *column.width : share * std::max(0, column.flex);
        boxes << ColumnBox{x, width};
        x += width;
    }
    return boxes;
}

// Header and rows both take this inset and both use columnBoxes, which keeps each title over its
// cells. It depends on the window's width, not the table's.
qreal cellInset(const QWidget *place)
{
    return LBreakpoints::isPhone(lWindowWidth(place)) ? 8 : 12;
}

// Places a cell's control in its box: vertically centred, at the end or the start.
void placeCell(QWidget *cell, const QRectF &box, bool alignEnd)
{
    auto *text = qobject_cast<LTextLabel *>(cell);
    auto *label = qobject_cast<QLabel *>(cell);
    // Texts and controls that want to expand take the whole box and align inside it; other
    // controls keep their natural width, cut to the box, and are moved as a whole.
    const bool fills = text != nullptr || label != nullptr
                       || cell->sizePolicy().horizontalPolicy() & QSizePolicy::ExpandFlag;
    if (text != nullptr) {
        text->setAlignment(alignEnd ? Qt::AlignRight : Qt::AlignLeft);
    } else if (label != nullptr) {
        label->setAlignment((alignEnd ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    }
    const QSize natural = cell->sizeHint();
    const qreal width = fills ? box.width() : std::min<qreal>(natural.width(), box.width());
    // At least 1 high, even for a size hint that is empty or invalid, and never higher than the
    // box. A hint of 20 in a box of 40 starts 10 below its top.
    const qreal height = std::min<qreal>(std::max(natural.height(), 1), box.height());
    const qreal x = alignEnd ? box.right() - width : box.left();
    cell->setGeometry(QRectF(x, box.center().y() - height / 2, width, height).toRect());
}

// The white frame with its border, around header, body and pager.
class TableFrame final : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor::fromRgba(LPalette::line), 1));
        painter.setBrush(QColor::fromRgba(LPalette::surface));
        // A pen 1 wide is centred on its path, so moving the path in by half a pixel puts the
        // border on whole pixels.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), frameRadius, frameRadius);
    }
};

// One title of the header; a sortable one is tappable and shows the direction while sorted.
class HeaderTitle final : public LTapSurface
{
public:
    HeaderTitle(const QString &label, bool alignEnd, std::optional<bool> sortedAscending, QWidget *parent)
        : LTapSurface(parent)
        , _label(label)
        , _alignEnd(alignEnd)
        , _sorted(sortedAscending)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const LTextStyle title = titleStyle(_sorted.has_value());
        const QString arrow = _sorted ? (*_sorted ? QStringLiteral("▲") : QStringLiteral("▼")) : QString();
        const qreal arrowWidth = _sorted ? 3 + naturalTextWidth(arrow, arrowStyle()) : 0;
        // The arrow's room is taken first and the title gets the rest: in 100 with an arrow part
        // of 10, a title of 120 is held to 90, so a long title cannot push the arrow out.
        const qreal titleWidth = std::min(naturalTextWidth(_label, title), width() - arrowWidth);
        // At the end side, title and arrow move together, so the arrow rather than the title
        // touches the right edge.
        const qreal x = _alignEnd ? width() - titleWidth - arrowWidth : 0;
        const qreal middle = height() / 2.0;
        paintText(painter, QRectF(x, middle - title.lineBox() / 2, titleWidth, title.lineBox()), _label,
                  title, 1);
        if (_sorted) {
            const LTextStyle style = arrowStyle();
            paintText(painter,
                      QRectF(x + titleWidth + 3, middle - style.lineBox() / 2, arrowWidth, style.lineBox()),
                      arrow, style, 1);
        }
    }

private:
    QString _label;
    bool _alignEnd;
    std::optional<bool> _sorted;
};

class TableHeader final : public QWidget
{
public:
    using QWidget::QWidget;

    void rebuild(LDataTable &table)
    {
        // A title may be the one whose tap led here: it goes with the next event loop.
        for (QWidget *old : std::as_const(_titles)) {
            lDiscard(old);
        }
        _titles.clear();
        const LDataTableLogic &logic = table.logic();
        const QList<LDataColumn> &columns = table.spec().columns;
        for (int i = 0; i < columns.size(); ++i) {
            const LDataColumn &column = columns.at(i);
            std::optional<bool> sorted;
            // The value stays empty for all but the sorted column, which tells "not sorted" apart
            // from "sorted downwards".
            if (logic.sortColumn() == i && column.sortKey) {
                sorted = logic.ascending();
            }
            auto *title = new HeaderTitle(column.label, column.alignEnd, sorted, this);
            if (column.sortKey) {
                title->setObjectName(QStringLiteral("ordenar-%1").arg(i));
                LDataTable *owner = &table;
                // The tap goes through change(), which builds again and so replaces this very
                // title while its action is still running.
                title->setAction(
                    [owner, i] { owner->change([&](LDataTableLogic &state) { state.tapSort(i); }); });
            }
            // A child added to a parent that is already on screen stays hidden until it is shown.
            title->show();
            _titles << title;
        }
        // place() reads _columns, as do later resizes, so the new columns must be stored first.
        _columns = columns;
        place();
    }

    void place()
    {
        const QList<ColumnBox> boxes = columnBoxes(_columns, width());
        const qreal inset = cellInset(this);
        for (int i = 0; i < _titles.size() && i < boxes.size(); ++i) {
            const ColumnBox &box = boxes.at(i);
            // One pixel less than the height leaves the header's bottom line uncovered.
            _titles.at(i)->setGeometry(
                QRectF(box.x + inset, 0, std::max<qreal>(0, box.width - 2 * inset), height() - 1).toRect());
        }
    }

protected:
    void resizeEvent(QResizeEvent *) override { place(); }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(QRectF(0, height() - 1, width(), 1), QColor::fromRgba(LPalette::line));
    }

private:
    QList<LDataColumn> _columns;
    QList<QWidget *> _titles;
};

// Where the rows stand; the list's one keyboard stop when the arrows choose.
class TableBody final : public QWidget
{
public:
    TableBody(std::function<void(int)> onStep, QWidget *parent)
        : QWidget(parent)
        , _onStep(std::move(onStep))
    {
    }

protected:
    // Down and Up choose the row next to the chosen one; Enter and Space choose the chosen one
    // again, which is how a row whose detail opens apart is opened when it is already chosen.
    void keyPressEvent(QKeyEvent *event) override
    {
        const int key = event->key();
        // The keypad flag is masked out so that the numeric pad's Enter counts too; with Shift,
        // Ctrl or Alt the key is passed on to the base class.
        const bool again = (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)
                           && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        const int by = key == Qt::Key_Down ? 1 : key == Qt::Key_Up ? -1 : 0;
        // The body takes focus only while the arrows choose and rows can be tapped; otherwise its
        // keys are left to the base class.
        if ((by == 0 && !again) || focusPolicy() == Qt::NoFocus) {
            QWidget::keyPressEvent(event);
            return;
        }
        event->accept();
        _onStep(by);
    }
    // The ring is the selected row's: it follows the focus in and out.
    void focusInEvent(QFocusEvent *event) override
    {
        QWidget::focusInEvent(event);
        repaintRows();
    }
    void focusOutEvent(QFocusEvent *event) override
    {
        QWidget::focusOutEvent(event);
        repaintRows();
    }

private:
    // Rows read the body's focus in their own paintEvent, and a focus change on the body does not
    // by itself repaint its children.
    void repaintRows()
    {
        for (QWidget *row : findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            row->update();
        }
    }

    std::function<void(int)> _onStep;
};

// One row of the page: its cells in their columns, its bottom line and the selected tint.
class TableRow final : public LTapSurface
{
public:
    TableRow(int index, const QList<QWidget *> &cells, const QList<LDataColumn> &columns, bool selected,
             std::function<void()> onTap, bool oneStop, QWidget *parent)
        : LTapSurface(parent)
        , _columns(columns)
        , _selected(selected)
    {
        // Disabling a widget in Qt disables its children as well, so a row without a tap must stay
        // enabled for the controls in its cells to work.
        setDisablesWithoutAction(false);
        setAction(std::move(onTap));
        // Each tappable row is a keyboard stop of its own, unless the body is the single stop for
        // the whole list.
        setFocusPolicy(hasAction() && !oneStop ? Qt::StrongFocus : Qt::NoFocus);
        setProperty("rowIndex", index);
        // Font and text colour are set on the row so that cells without their own inherit them.
        setFont(cellStyle().font());
        QPalette palette = this->palette();
        palette.setColor(QPalette::WindowText, cellStyle().colour);
        setPalette(palette);
        // Only as many cells as both the columns and the row have.
        const qsizetype shown = std::min(cells.size(), columns.size());
        // The row takes over every cell it is handed: those with a column become its children, the
        // surplus is deleted. Five cells for four columns lose the fifth; three cells leave the
        // last column empty.
        for (qsizetype i = 0; i < cells.size(); ++i) {
            if (i < shown) {
                cells.at(i)->setParent(this);
                _cells << cells.at(i);
            } else {
                delete cells.at(i);
            }
        }
    }

    bool isSelectedRow() const { return _selected; }
    qreal bottomRadius = 0;

protected:
    void resizeEvent(QResizeEvent *) override
    {
        const QList<ColumnBox> boxes = columnBoxes(_columns, width());
        const qreal inset = cellInset(this);
        for (int i = 0; i < _cells.size(); ++i) {
            // The index is in range because the constructor keeps no more cells than there are
            // columns.
            const ColumnBox &box = boxes.at(i);
            placeCell(_cells.at(i),
                      QRectF(box.x + inset, 0, std::max<qreal>(0, box.width - 2 * inset), height() - 1),
                      _columns.at(i).alignEnd);
            // Setting a new parent hides a widget, so each cell has to be shown again.
            _cells.at(i)->show();
        }
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        if (bottomRadius > 0) {
            // The rounded shape starts above the row, so only its lower corners fall inside. With
            // radius 9 and height 40 it runs from -9 to 40, and the upper curves end at y = 0.
            shape.addRoundedRect(QRectF(0, -bottomRadius, width(), height() + bottomRadius), bottomRadius,
                                 bottomRadius);
            painter.setClipPath(shape);
        }
        if (_selected) {
            painter.fillRect(rect(), QColor::fromRgba(0xFFEAF2FF));
            // The focus belongs to the body, so the selected row draws the ring on its behalf.
            if (parentWidget()->hasFocus()) {
                painter.setPen(QPen(QColor::fromRgba(LPalette::accent), 2));
                painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -2), 6, 6);
                painter.setPen(Qt::NoPen);
            }
        }
        // This tint is translucent and lies over the selected colour, so a selected row still
        // shows hover and press.
        if (hasAction() && (isHovered() || isDown())) {
            painter.fillRect(rect(), withOpacity(LPalette::ink, isDown() ? 0.06 : 0.03));
        }
        // The line comes last so that neither tint covers it.
        painter.fillRect(QRectF(0, height() - 1, width(), 1), QColor::fromRgba(LPalette::line));
    }

private:
    QList<LDataColumn> _columns;
    QList<QWidget *> _cells;
    bool _selected;
};

} // namespace

// Members are made in the order the class declares them: _frame must precede the header, body and
// pager that take it as parent, and _body must precede _empty. The frame itself gets its parent
// when the layout adds it.
LDataTable::LDataTable(LDataTableSpec spec, QWidget *parent)
    : QWidget(parent)
    , _menu(new LMenuController(this))
    , _frame(new TableFrame)
    , _header(new TableHeader(_frame))
    , _body(new TableBody([this](int by) { step(by); }, _frame))
    , _pager(new SPager({.bottomRadius = frameRadius - 1}, _frame))
    , _empty(new LTextLabel({}, {.size = 14, .colour = QColor::fromRgba(LPalette::muted)}, _body))
{
    _spec = std::move(spec);
    _logic.setContent({_spec.columns, _spec.rowCount, _spec.searchTexts, _spec.views, _spec.rowViews,
                       _spec.groups, _spec.totalCount});
    // The toolbar is handed the table itself, so it is made only once the spec and the logic are
    // filled.
    _toolbar = new LDataTableToolbar(*this);
    _empty->setObjectName(QStringLiteral("tabla-vacia"));
    _body->setObjectName(QStringLiteral("tabla-lista"));
    _empty->setAlignment(Qt::AlignHCenter);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(_toolbar);
    column->addWidget(_frame, 1);
    // A window change can alter insets and density while the same rows stay shown; raising the
    // generation makes layoutBody() build them anew.
    new LWindowWatch(this, [this] {
        ++_generation;
        build();
    });
    build();
}

LDataTable::~LDataTable() = default;

void LDataTable::setSpec(LDataTableSpec spec)
{
    _spec = std::move(spec);
    // The logic must have the new content before build() asks it for the visible rows.
    _logic.setContent({_spec.columns, _spec.rowCount, _spec.searchTexts, _spec.views, _spec.rowViews,
                       _spec.groups, _spec.totalCount});
    // New cells or another selection can come with the same row indices, which comparing the lists
    // would miss.
    ++_generation;
    build();
}

int LDataTable::rowHeight() const
{
    return SDense::of(this).row();
}

bool LDataTable::isNarrow() const
{
    return LBreakpoints::isNarrowAvailable(width());
}

QString LDataTable::rowKey(int row) const
{
    // Row 3 without a key of its own is named "renglon-lista-3" under the default prefix.
    if (row < _spec.rowKeys.size() && !_spec.rowKeys.at(row).isEmpty()) {
        return _spec.rowKeys.at(row);
    }
    return _spec.rowKeyPrefix + QString::number(row);
}

LTextLabel *LDataTable::cellText(const QString &text, bool alignEnd)
{
    auto *label = new LTextLabel(text, cellStyle());
    label->setMaxLines(1);
    label->setAlignment(alignEnd ? Qt::AlignRight : Qt::AlignLeft);
    return label;
}

// The generation is left alone, so an edit that leaves the same rows in the same order keeps their
// widgets; a new sort, filter or page shows up as a different list.
void LDataTable::change(const std::function<void(LDataTableLogic &)> &edit)
{
    edit(_logic);
    build();
}

void LDataTable::build()
{
    // This comes first because the toolbar's count and the layout below both use it.
    _visible = _logic.visible();
    _toolbar->refresh(int(_visible.size()));
    static_cast<TableHeader *>(_header)->rebuild(*this);
    // Set on each build, since a new spec can bring or drop either condition.
    _body->setFocusPolicy(_spec.arrowsChoose && _spec.onRowTap ? Qt::StrongFocus : Qt::NoFocus);
    setSizePolicy(QSizePolicy::Preferred, _spec.fitContent ? QSizePolicy::Fixed : QSizePolicy::Expanding);
    updateGeometry();
    layoutBody();
}

QSize LDataTable::sizeHint() const
{
    const int toolbar = _toolbar->isVisible() ? _toolbar->heightForWidth(std::max(width(), 600)) : 0;
    int body = 0;
    if (_spec.fitContent) {
        // The 64 is 32 above and 32 below the message, as in layoutBody(); the three places must
        // agree.
        body = _visible.isEmpty() ? int(std::ceil(_empty->sizeHint().height() + 64))
                                  : int(_visible.size()) * rowHeight();
    } else {
        // A paged table has no natural height, so it asks for ten rows and the pager. With rows of
        // 40 and a pager of 44 that is 444, plus 34 for the header, 2 for the borders and the
        // toolbar.
        body = 10 * rowHeight() + SPager::barHeight(this);
    }
    return {600, toolbar + 2 + headerHeight + body};
}

QSize LDataTable::minimumSizeHint() const
{
    if (_spec.fitContent) {
        // A table that fits its content has no pager to reach cut-off rows, so it must not be
        // squeezed. A paged one may shrink, since its page follows the height.
        return {0, sizeHint().height()};
    }
    return {0, 0};
}

void LDataTable::resizeEvent(QResizeEvent *)
{
    // The visible rows don't depend on the size, but the number that fit on a page does, so only
    // the layout runs again.
    layoutBody();
}

void LDataTable::layoutBody()
{
    const int width = _frame->width();
    // One pixel on each side is left for the frame's border.
    const int inner = std::max(0, width - 2);
    _header->setGeometry(1, 1, inner, headerHeight);
    const bool paged = !_spec.fitContent && !_visible.isEmpty();
    const int pagerHeight = paged ? SPager::barHeight(this) : 0;
    const int bodyTop = 1 + headerHeight;
    // A frame 500 high with a pager of 44 leaves 500 - 35 - 1 - 44 = 420 for the rows.
    const int bodyHeight = std::max(0, _frame->height() - bodyTop - 1 - pagerHeight);
    _body->setGeometry(1, bodyTop, inner, bodyHeight);
    _pager->setVisible(paged);
    if (paged) {
        _pager->setGeometry(1, _frame->height() - 1 - pagerHeight, inner, pagerHeight);
    }
    QList<int> shown;
    LDataPage page;
    if (!_visible.isEmpty()) {
        // Without a height limit the logic is asked for a page over all the visible rows;
        // otherwise the body's height limits it.
        page = _spec.fitContent ? _logic.pageFor(int(_visible.size()), std::nullopt, rowHeight())
                                : _logic.pageFor(int(_visible.size()), bodyHeight, rowHeight());
        shown = _visible.mid(page.first, page.end - page.first);
    }
    _rowsPerPage = page.rowsPerPage;
    // This check lets a resize that leaves the page unchanged keep its row widgets and whatever
    // state their cells hold.
    if (shown != _shown || _builtGeneration != _generation) {
        for (QWidget *row : std::as_const(_rowWidgets)) {
            lDiscard(row);
        }
        _rowWidgets.clear();
        _shown = shown;
        _builtGeneration = _generation;
        for (const int index : std::as_const(_shown)) {
            std::function<void()> tap;
            if (_spec.onRowTap) {
                // The handler is looked up when the tap happens, so a row already replaced but not
                // yet gone meets the current spec. The index is the row's position in the spec,
                // not on the page.
                tap = [this, index] {
                    if (_spec.onRowTap) {
                        _spec.onRowTap(index);
                    }
                };
            }
            const QList<QWidget *> cells = _spec.buildRow ? _spec.buildRow(index) : QList<QWidget *>();
            auto *row = new TableRow(index, cells, _spec.columns, _spec.selectedRow == index, tap,
                                     _spec.arrowsChoose, _body);
            row->setObjectName(rowKey(index));
            _rowWidgets << row;
            ++_builtRows;
        }
    }
    const int height = rowHeight();
    for (int i = 0; i < _rowWidgets.size(); ++i) {
        auto *row = static_cast<TableRow *>(_rowWidgets.at(i));
        const bool last = i + 1 == _rowWidgets.size();
        // Only a table that fits its content has its last row against the frame's rounded corners;
        // otherwise the pager stands there. The radius is one less than the frame's because the
        // row lies inside the border.
        row->bottomRadius = _spec.fitContent && last ? frameRadius - 1 : 0;
        // Positions are set on every pass, for kept rows too, because the width may have changed.
        row->setGeometry(0, i * height, inner, height);
        row->show();
    }
    _empty->setVisible(_visible.isEmpty());
    if (_visible.isEmpty()) {
        _empty->setText(_logic.emptyMessage(_spec.emptyText));
        const int textWidth = std::max(0, inner - 48);
        const int textHeight = _empty->heightForWidth(textWidth);
        // The message is centred but never closer than 32 to the top: a text of 20 in a body of
        // 300 starts at 140.
        const int top = _spec.fitContent ? 32 : std::max(32, (bodyHeight - textHeight) / 2);
        _empty->setGeometry(24, top, textWidth, textHeight);
    }
    if (paged) {
        // The page counts from 0 with its end excluded, the range from 1 with its end included:
        // first 20 and end 40 become 21 to 40.
        _logic.setRange({page.first + 1, page.end, page.shown, page.pages});
        const std::optional<LDataRange> &range = _logic.range();
        _pager->setSpec(
            {.first = range ? range->first : 1,
             .last = range ? range->last : int(_visible.size()),
             .total = _spec.totalCount.value_or(int(_visible.size())),
             .page = range ? range->page : 0,
             .pages = range ? range->pages : 1,
             .onPage = [this](int chosen) { change([&](LDataTableLogic &state) { state.setPage(chosen); }); },
             .bottomRadius = frameRadius - 1});
        // The flag lets several layouts in a row, as while resizing, queue a single call.
        if (_spec.onEndReached && page.end >= _visible.size() && !_afterLayoutQueued) {
            // Told after the layout, never during it: the screen may hand new rows at once.
            _afterLayoutQueued = true;
            QMetaObject::invokeMethod(
                this, [this] { afterLayout(); }, Qt::QueuedConnection);
        }
    }
    if (_spec.fitContent) {
        const int bodyNeeded = _visible.isEmpty() ? _empty->height() + 64 : int(_rowWidgets.size()) * height;
        // Borders, header and rows add up to the exact height: three rows of 40 give 1 + 34 + 120
        // + 1 = 156.
        _frame->setFixedHeight(1 + headerHeight + bodyNeeded + 1);
    } else {
        // Undoes the fixed height left by an earlier spec with fitContent, so the frame can
        // stretch again.
        _frame->setMinimumHeight(0);
        _frame->setMaximumHeight(QWIDGETSIZE_MAX);
    }
}

void LDataTable::step(int by)
{
    if (_visible.isEmpty() || !_spec.onRowTap) {
        return;
    }
    // A selected row that a filter or search hides is not found, and counts as no selection.
    const qsizetype at = _spec.selectedRow ? _visible.indexOf(*_spec.selectedRow) : -1;
    // With no selection Down and Enter start at the first row and Up at the last. Otherwise the
    // step is held inside the list: from index 4 of five rows, Down stays at 4.
    const qsizetype next =
        at < 0 ? (by >= 0 ? 0 : _visible.size() - 1) : std::clamp<qsizetype>(at + by, 0, _visible.size() - 1);
    // At either end an arrow has nowhere to go and the screen is not told; a step of 0 passes,
    // since it is meant to tap the same row again.
    if (next == at && by != 0) {
        return;
    }
    if (!_spec.fitContent && _rowsPerPage > 0) {
        // The page is set before the tap so that the build following the screen's setSpec already
        // shows the row. Row 23 at 10 per page is on page 2, counted from 0.
        _logic.setPage(int(next / _rowsPerPage));
    }
    // The screen answers with setSpec: nothing of the old spec is used after the tap.
    const std::function<void(int)> tap = _spec.onRowTap;
    // The call runs on the local copy because setSpec would replace the function in _spec while it
    // is still running.
    tap(_visible.at(next));
}

void LDataTable::afterLayout()
{
    // Cleared before the screen is told, so that a layout caused by its new rows can queue the
    // next call.
    _afterLayoutQueued = false;
    // Checked again because the spec, the rows or the page may have changed between the queuing
    // and this call.
    if (_spec.onEndReached && !_visible.isEmpty() && _logic.range()
        && _logic.range()->last >= _visible.size()) {
        _spec.onEndReached();
    }
}
