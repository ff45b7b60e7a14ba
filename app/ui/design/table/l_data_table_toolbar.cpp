/*
 * Builds the toolbar of the data table and the filter menu it opens. refresh() reads the table's
 * spec and logic, creates or discards the parts the spec asks for, and ends in arrange(), which
 * places them by hand and also measures the height. Input travels the other way: the search, view
 * and filter callbacks hand a small edit of the logic to the table's change() and do not touch the
 * widgets themselves. The menu rebuilds its rows at each refresh, so what it marks as chosen comes
 * from the logic.
 */
#include "ui/design/table/l_data_table_toolbar.h"

#include "ui/design/buttons/l_buttons.h"
#include "ui/design/fields/l_text_controller.h"
#include "ui/design/frames/l_wrap.h"
#include "ui/design/overlay/l_menu.h"
#include "ui/design/signal/l_signal.h"
#include "ui/design/signal/l_signal_button.h"
#include "ui/design/signal/l_signal_controls.h"
#include "ui/design/signal/l_signal_field.h"
#include "ui/design/table/l_data_table.h"
#include "ui/design/tokens/l_icons.h"
#include "ui/design/tokens/l_paint.h"
#include "ui/design/tokens/l_text_label.h"
#include "ui/line_icon/line_icon.h"

#include <QBoxLayout>
#include <QPainter>

#include <cmath>

namespace {

constexpr int toolbarGap = 8;
constexpr int searchWidth = 260;

const QString &searchGlyph()
{
    static const QString glyph =
        QStringLiteral("<circle cx=\"11\" cy=\"11\" r=\"7\"/><path d=\"m20 20-4-4\"/>");
    return glyph;
}

const QString &chevronDown()
{
    static const QString glyph = QStringLiteral("<path d=\"m6 9 6 6 6-6\"/>");
    return glyph;
}

LTextStyle badgeStyle()
{
    return {.size = 11, .weight = 700, .colour = QColor::fromRgba(LPalette::surface)};
}

LTextStyle filterLabelStyle(bool active)
{
    return {.size = 13, .weight = 600, .colour = QColor::fromRgba(active ? LPalette::accent : LPalette::ink)};
}

// The button that opens the filter menu; it shows whether anything filters and how much.
class FilterButton final : public LTapSurface
{
public:
    explicit FilterButton(QWidget *parent)
        : LTapSurface(parent)
    {
        setObjectName(QStringLiteral("tabla-filtros"));
        setFocusPolicy(Qt::StrongFocus);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    // Takes the place of QWidget::show() for a FilterButton and does not make the widget visible;
    // the toolbar does that through its base-class pointer. The width depends on all three values,
    // hence updateGeometry() as well as a repaint.
    void show(const QString &label, int activeCount, bool labelled)
    {
        _label = label;
        _count = activeCount;
        _labelled = labelled;
        setAccessibleName(activeCount > 0 ? QStringLiteral("%1 %2").arg(label).arg(activeCount) : label);
        updateGeometry();
        update();
    }

    const QString &label() const { return _label; }
    int count() const { return _count; }
    bool isLabelled() const { return _labelled; }

    // Adds up the same pieces in the same order as paintEvent() walks them, so a change of spacing
    // belongs in both. The icon alone gives 2 * 10 + 16 = 36. With a label the fixed part is 2 *
    // 12 + 16 + 7 + 6 + 14 = 67, and a badge adds 6 and at least 18.
    QSize sizeHint() const override
    {
        qreal width = 2 * side() + 16;
        if (_labelled) {
            width += 7 + naturalTextWidth(_label, filterLabelStyle(_count > 0));
        }
        if (_count > 0) {
            width += 6 + badgeWidth();
        }
        if (_labelled) {
            width += 6 + 14;
        }
        return {int(std::ceil(width)), 40};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const bool active = _count > 0;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor::fromRgba(active ? LPalette::accent : LPalette::line), 1));
        painter.setBrush(QColor::fromRgba(active ? 0xFFEAF2FF : LPalette::surface));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 9, 9);
        const qreal middle = height() / 2.0;
        qreal x = side();
        paintLineIcon(painter, QRectF(x, middle - 8, 16, 16), LIcons::filter(),
                      QColor::fromRgba(active ? LPalette::accent : LPalette::secondaryText), 2);
        x += 16;
        if (_labelled) {
            const LTextStyle style = filterLabelStyle(active);
            const qreal width = naturalTextWidth(_label, style);
            x += 7;
            paintText(painter, QRectF(x, middle - style.lineBox() / 2, width + 1, style.lineBox()), _label,
                      style, 1);
            x += width;
        }
        if (active) {
            x += 6;
            const qreal width = badgeWidth();
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor::fromRgba(LPalette::accent));
            painter.drawRoundedRect(QRectF(x, middle - 9, width, 18), 9, 9);
            const LTextStyle style = badgeStyle();
            paintText(painter, QRectF(x, middle - style.lineBox() / 2, width, style.lineBox()),
                      QString::number(_count), style, 1, Qt::AlignHCenter);
            x += width;
        }
        if (_labelled) {
            x += 6;
            paintLineIcon(painter, QRectF(x, middle - 7, 14, 14), chevronDown(),
                          QColor::fromRgba(LPalette::muted), 2);
        }
    }

private:
    qreal side() const { return _labelled ? 12 : 10; }
    // Five pixels each side of the number, and no narrower than the badge's height of 18, so a
    // short number sits in a circle: text 6 wide gives 18, text 14 wide gives 24.
    qreal badgeWidth() const
    {
        return std::max<qreal>(18, naturalTextWidth(QString::number(_count), badgeStyle()) + 10);
    }

    QString _label;
    int _count = 0;
    bool _labelled = true;
};

} // namespace

// The text controller belongs to the toolbar, not to the search field, so the typed text survives
// when refresh() discards the field and later creates it again. It starts with the logic's query,
// so a new toolbar takes up the search already in force.
LDataTableToolbar::LDataTableToolbar(LDataTable &table, QWidget *parent)
    : QWidget(parent)
    , _table(table)
    , _query(new LTextController(table.logic().query(), this))
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Without this flag a parent layout would not call heightForWidth() and would go by sizeHint()
    // alone.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// The spec's actions play no part in this test, so they do not bring up the toolbar by themselves.
// An empty list of views still counts as views.
bool LDataTableToolbar::isEmpty() const
{
    const LDataTableSpec &spec = _table.spec();
    return !spec.searchHint && spec.groups.isEmpty() && !spec.views && !spec.countLabel;
}

// Replaces the action buttons in one go. Wide, up to two actions each get a button, but three or
// more show one and put the rest in the menu, so 3 actions give 1 button and 2 menu items; narrow,
// just the first gets a button. The mode is stored at the end so that refresh() and resizeEvent()
// can tell when the split no longer fits.
void LDataTableToolbar::rebuildActions(bool narrow)
{
    for (SBtn *button : std::as_const(_buttons)) {
        lDiscard(button);
    }
    _buttons.clear();
    if (_more != nullptr) {
        lDiscard(_more);
        _more = nullptr;
    }
    const QList<LDataAction> &actions = _table.spec().actions;
    const int actionCount = static_cast<int>(actions.size());
    const int shownAsButtons = narrow ? std::min(1, actionCount) : (actionCount <= 2 ? actionCount : 1);
    for (int i = 0; i < shownAsButtons; ++i) {
        const LDataAction &action = actions.at(i);
        auto *button = new SBtn({.key = action.key,
                                 .label = action.label,
                                 .icon = action.icon,
                                 .onPressed = action.onPressed,
                                 .tone = SBtnTone::neutral},
                                this);
        // Children added to a parent that is already visible stay hidden until shown, so each new
        // part needs this call.
        button->show();
        _buttons << button;
    }
    if (shownAsButtons < actions.size()) {
        QList<LMenuItem> items;
        for (int i = shownAsButtons; i < actions.size(); ++i) {
            const LDataAction &action = actions.at(i);
            items << LMenuItem{action.key, action.label, action.icon, action.onPressed};
        }
        _more = new LMenuButton(
            {.items = items, .buttonKey = QStringLiteral("tabla-mas"), .tooltip = QStringLiteral("Más")},
            this);
        _more->show();
    }
    _actionsNarrow = narrow;
}

// Brings the parts in line with the spec: a part is made when first asked for and discarded, with
// its pointer set to null, when no longer wanted. The null pointers matter, since arrange() takes
// a non-null one as a part to measure and place.
void LDataTableToolbar::refresh(int visibleCount)
{
    const LDataTableSpec &spec = _table.spec();
    const LDataTableLogic &logic = _table.logic();
    setVisible(!isEmpty());
    if (isEmpty()) {
        return;
    }
    const bool narrow = _table.isNarrow();
    if (spec.countLabel) {
        if (_count == nullptr) {
            _count = new LTextLabel(
                {}, {.size = 12.5, .colour = QColor::fromRgba(LPalette::muted), .figures = LFigures::tabular},
                this);
            _count->setObjectName(QStringLiteral("tabla-conteo"));
            _count->setMaxLines(1);
            _count->show();
        }
        // The spec's total wins over the number of visible rows: with a total of 500 and 20
        // visible rows the label is built from 500.
        _count->setText(spec.countLabel(spec.totalCount.value_or(visibleCount)));
    } else if (_count != nullptr) {
        lDiscard(_count);
        _count = nullptr;
    }
    // An existing field is left alone, so a refresh that follows typing does not cost it the
    // cursor or the focus.
    if (spec.searchHint && _search == nullptr) {
        LDataTable *table = &_table;
        _search = new SField({.controller = _query,
                              .fieldKey = QStringLiteral("tabla-buscar"),
                              .hint = spec.searchHint,
                              .icon = searchGlyph(),
                              .onChanged =
                                  [table](const QString &text) {
                                      table->change([&](LDataTableLogic &state) { state.setQuery(text); });
                                  },
                              .fontSize = 14},
                             this);
        _search->show();
    } else if (!spec.searchHint && _search != nullptr) {
        lDiscard(_search);
        _search = nullptr;
    }
    if (spec.views) {
        QList<SSegOption> options;
        for (const LDataOption &view : *spec.views) {
            const std::optional<int> count = logic.viewCount(view.key);
            options << SSegOption{view.key, view.label,
                                  count ? std::optional<QString>(QString::number(*count)) : std::nullopt,
                                  QStringLiteral("filtro-") + view.key};
        }
        const QVariant chosen =
            logic.filter() ? QVariant(*logic.filter())
                           : (spec.views->isEmpty() ? QVariant() : QVariant(spec.views->first().key));
        if (_views == nullptr) {
            LDataTable *table = &_table;
            _views = new SSeg(
                options, chosen,
                [table](const QVariant &value) {
                    table->change([&](LDataTableLogic &state) { state.chooseView(value.toString()); });
                },
                this);
            _views->show();
        } else {
            _views->setOptions(options, chosen);
        }
    } else if (_views != nullptr) {
        lDiscard(_views);
        _views = nullptr;
    }
    // _actionsNarrow is empty before the first build, and an empty optional differs from both
    // values, so the first refresh that gets here builds the buttons.
    if (_actionsNarrow != narrow) {
        rebuildActions(narrow);
    }
    if (!spec.groups.isEmpty()) {
        if (_filter == nullptr) {
            _filter = new FilterButton(this);
            _filter->setAction([this] { openOrCloseFilters(); });
            _filter->show();
        }
        static_cast<FilterButton *>(_filter)->show(logic.filterButtonLabel(), logic.activeCount(), !narrow);
    } else if (_filter != nullptr) {
        lDiscard(_filter);
        _filter = nullptr;
    }
    if (_menuContent) {
        _menuContent->refresh(visibleCount);
    }
    updateGeometry();
    // A refresh may change the parts without changing the toolbar's size, and then no resize event
    // comes, so they are placed here directly.
    arrange(width(), true);
}

// The same button opens and closes the menu. The count is taken before opening and captured by
// value, since the builder is handed to the controller; later counts reach the content through
// _menuContent and its refresh().
void LDataTableToolbar::openOrCloseFilters()
{
    LMenuController &menu = _table.filterMenu();
    if (menu.isOpen()) {
        menu.close();
        return;
    }
    const int visibleCount = int(_table.visibleRows().size());
    // The width of 312 is the content's 300 plus the inset of 6 on both sides, so it has to change
    // together with menuWidth.
    menu.open(_filter,
              [this, visibleCount] {
                  auto *content = new LDataTableFilterMenu(_table, visibleCount);
                  _menuContent = content;
                  return content;
              },
              {.fill = QColor::fromRgba(LPalette::surface),
               .shadowColour = withOpacity(LPalette::ink, 0.2),
               .elevation = 8,
               .inset = 6,
               .radius = 12},
              {.fromAnchorEnd = true, .offset = {-300, 6}, .width = 312, .maxHeight = 460});
}

// Measures and places with the same arithmetic, so the reported height agrees with the layout;
// apply decides whether geometry is set. Wide, with a count line of 16 and a row of 40, the height
// is 16 + 8 + 40 + 12 = 76. Narrow, with views 36 high on their own line, it is 16 + 8 + 40 + 8 +
// 36 + 10 = 118. The mode comes from the table, not from the width passed in.
int LDataTableToolbar::arrange(int width, bool apply) const
{
    if (isEmpty()) {
        return 0;
    }
    const bool narrow = _table.isNarrow();
    int y = 0;
    if (_count != nullptr) {
        const int line = _count->sizeHint().height();
        if (apply) {
            _count->setGeometry(0, 0, width, line);
        }
        y += line + 8;
    }
    // The right-hand cluster: action buttons, the "Más" button, the filter button.
    QList<QWidget *> cluster;
    for (SBtn *button : _buttons) {
        cluster << button;
    }
    if (_more != nullptr) {
        cluster << _more;
    }
    if (_filter != nullptr) {
        cluster << _filter;
    }
    int clusterWidth = 0;
    int rowHeight = 0;
    for (QWidget *item : cluster) {
        // The gap is added from the second item on: widths 100, 40 and 36 give 100 + 48 + 44 =
        // 192.
        clusterWidth += item->sizeHint().width() + (clusterWidth > 0 ? toolbarGap : 0);
        rowHeight = std::max(rowHeight, item->sizeHint().height());
    }
    // The search field counts towards the row height before the cluster is placed, because place()
    // centres an item in that height: one of 30 in a row of 40 starts 5 down.
    if (_search != nullptr) {
        rowHeight = std::max(rowHeight, _search->sizeHint().height());
    }
    const auto place = [&](QWidget *item, int x, int itemWidth) {
        if (apply) {
            const int height = item->sizeHint().height();
            item->setGeometry(x, y + (rowHeight - height) / 2, itemWidth, height);
        }
    };
    int x = width - clusterWidth;
    for (QWidget *item : cluster) {
        place(item, x, item->sizeHint().width());
        x += item->sizeHint().width() + toolbarGap;
    }
    if (!narrow) {
        int left = 0;
        if (_search != nullptr) {
            place(_search, 0, std::min(searchWidth, width));
            left = searchWidth + toolbarGap;
        }
        if (_views != nullptr) {
            rowHeight = std::max(rowHeight, _views->sizeHint().height());
            // The room between the search and the cluster: in a width of 700 with a cluster of 192
            // it is 700 - 268 - 192 - 8 = 232. It stops at 0, as a tight toolbar would otherwise
            // give the views a negative width.
            const int room = std::max(0, width - left - clusterWidth - (clusterWidth > 0 ? toolbarGap : 0));
            place(_views, left, std::min(_views->sizeHint().width(), room));
        }
        if (rowHeight > 0) {
            y += rowHeight;
        }
        return y + 12;
    }
    if (_search != nullptr) {
        // On a narrow table the search takes what the cluster leaves: 350 wide with a cluster of
        // 88 gives 350 - 88 - 8 = 254.
        place(_search, 0, std::max(0, width - clusterWidth - (clusterWidth > 0 ? toolbarGap : 0)));
    }
    if (rowHeight > 0) {
        y += rowHeight;
    }
    if (_views != nullptr) {
        y += rowHeight > 0 ? 8 : 0;
        const int height = _views->sizeHint().height();
        if (apply) {
            _views->setGeometry(0, y, std::min(_views->sizeHint().width(), width), height);
        }
        y += height;
    }
    return y + 10;
}

int LDataTableToolbar::heightForWidth(int width) const
{
    return arrange(width, false);
}

QSize LDataTableToolbar::sizeHint() const
{
    return {600, arrange(std::max(width(), 1), false)};
}

void LDataTableToolbar::resizeEvent(QResizeEvent *)
{
    const bool narrow = _table.isNarrow();
    // Crossing the narrow limit changes which buttons exist and whether the filter button has
    // text, so moving the parts is not enough; refresh() does the placing itself. Before the first
    // build there is no mode to compare, and arrange() runs with the parts there are.
    if (_actionsNarrow && *_actionsNarrow != narrow) {
        refresh(int(_table.visibleRows().size()));
        return;
    }
    arrange(width(), true);
}

namespace {

constexpr qreal menuWidth = 300;

LTextStyle sectionTitleStyle()
{
    return {.size = 13.5, .weight = 700, .colour = QColor::fromRgba(LPalette::ink)};
}

LTextStyle sectionSummaryStyle()
{
    return {.size = 12, .weight = 600, .colour = QColor::fromRgba(LPalette::accent)};
}

LTextStyle optionLabelStyle()
{
    return {.size = 13.5, .colour = QColor::fromRgba(LPalette::ink)};
}

LTextStyle optionCountStyle()
{
    return {.size = 12, .colour = QColor::fromRgba(LPalette::muted), .figures = LFigures::tabular};
}

// The title row of a section; its chevron turns half a turn while the section is open.
class SectionTitle final : public LTapSurface
{
public:
    SectionTitle(const QString &id, const QString &title, const QString &summary, bool open, QWidget *parent)
        : LTapSurface(parent)
        , _title(title)
        , _summary(summary)
        , _open(open)
    {
        setObjectName(QStringLiteral("filtros-seccion-") + id);
        setFixedHeight(int(std::ceil(sectionTitleStyle().lineBox() + 20)));
    }

    bool isOpenSection() const { return _open; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (isHovered()) {
            fillRounded(painter, QRectF(rect()), 8, QColor::fromRgba(LPalette::page));
        }
        const qreal middle = height() / 2.0;
        const LTextStyle summary = sectionSummaryStyle();
        // Laid out from the right, so that the title gets the rest: in 300, a summary 60 wide puts
        // the chevron at 278 and the summary at 212 and leaves the title 196, which ends 8 before
        // the summary.
        const qreal summaryWidth = naturalTextWidth(_summary, summary);
        const qreal chevronX = width() - 8 - 14;
        const qreal summaryX = chevronX - 6 - summaryWidth;
        const LTextStyle title = sectionTitleStyle();
        paintText(
            painter,
            QRectF(8, middle - title.lineBox() / 2, std::max<qreal>(0, summaryX - 8 - 8), title.lineBox()),
            _title, title, 1);
        paintText(painter,
                  QRectF(summaryX, middle - summary.lineBox() / 2, summaryWidth + 1, summary.lineBox()),
                  _summary, summary, 1);
        painter.save();
        // The origin moves to the chevron's centre, so the half turn leaves it in place; save()
        // and restore() confine both transforms to the chevron.
        painter.translate(chevronX + 7, middle);
        if (_open) {
            painter.rotate(180);
        }
        paintLineIcon(painter, QRectF(-7, -7, 14, 14), chevronDown(), QColor::fromRgba(LPalette::muted), 2);
        painter.restore();
    }

private:
    QString _title;
    QString _summary;
    bool _open;
};

// One option of a section: a radio mark (views) or a tick box (groups), the label and a count.
class FilterOption final : public LTapSurface
{
public:
    FilterOption(const QString &key, const QString &label, bool chosen, bool radio, std::optional<int> count,
                 std::function<void()> onTap, QWidget *parent)
        : LTapSurface(parent)
        , _label(label)
        , _chosen(chosen)
        , _radio(radio)
        , _count(count)
    {
        setObjectName(key);
        setAction(std::move(onTap));
        setCheckable(true);
        setChecked(chosen);
        setFixedHeight(int(std::ceil(std::max<qreal>(18, optionLabelStyle().lineBox()) + 14)));
    }

protected:
    // A click would otherwise flip the checked state by itself. Left empty, it keeps the state
    // given at construction, and the mark changes when the menu is rebuilt from the logic.
    void nextCheckState() override {}
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (isHovered()) {
            fillRounded(painter, QRectF(rect()), 6, QColor::fromRgba(LPalette::page));
        }
        const qreal middle = height() / 2.0;
        const QColor mark = QColor::fromRgba(_chosen ? LPalette::accent : LPalette::muted);
        const QRectF box(6, middle - 9, 18, 18);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(mark, 2));
        if (_radio) {
            painter.drawEllipse(box.adjusted(1.5, 1.5, -1.5, -1.5));
            if (_chosen) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(mark);
                painter.drawEllipse(box.center(), 4.5, 4.5);
            }
        } else if (_chosen) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(mark);
            painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), 4, 4);
            paintLineIcon(painter, box.adjusted(2, 2, -2, -2), LIcons::check(), Qt::white, 3);
        } else {
            painter.drawRoundedRect(box.adjusted(1.5, 1.5, -1.5, -1.5), 4, 4);
        }
        const LTextStyle count = optionCountStyle();
        // A missing count draws nothing and frees its room for the label, while a count of 0 is
        // drawn.
        const QString countText = _count ? QString::number(*_count) : QString();
        const qreal countWidth = _count ? naturalTextWidth(countText, count) : 0;
        // The label starts at 33, after margin, mark and gap. In 300 with a count 20 wide it gets
        // 300 - 33 - 6 - 28 = 233 and ends 8 before the count, which starts at 274.
        const qreal labelX = 6 + 18 + 9;
        const LTextStyle label = optionLabelStyle();
        paintText(painter,
                  QRectF(labelX, middle - label.lineBox() / 2,
                         width() - labelX - 6 - (countWidth > 0 ? countWidth + 8 : 0), label.lineBox()),
                  _label, label, 1);
        if (_count) {
            paintText(painter,
                      QRectF(width() - 6 - countWidth, middle - count.lineBox() / 2, countWidth + 1,
                             count.lineBox()),
                      countText, count, 1);
        }
    }

private:
    QString _label;
    bool _chosen;
    bool _radio;
    std::optional<int> _count;
};

class Divider final : public QWidget
{
public:
    explicit Divider(QWidget *parent)
        : QWidget(parent)
    {
        setFixedHeight(1);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor::fromRgba(LPalette::line));
    }
};

} // namespace

LDataTableFilterMenu::LDataTableFilterMenu(LDataTable &table, int visibleCount, QWidget *parent)
    : QWidget(parent)
    , _table(table)
{
    setObjectName(QStringLiteral("tabla-menu-filtros"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The layout has to exist before this call, as refresh() fetches it with layout() and casts it
    // to the type made here.
    refresh(visibleCount);
}

// Clears the column and builds it anew: the views section, the group sections, then the footer.
// The callbacks copy keys and the table pointer, since they outlive this call and its local
// references.
void LDataTableFilterMenu::refresh(int visibleCount)
{
    QLayout *column = layout();
    lClearLayout(column);
    auto *list = static_cast<QVBoxLayout *>(column);
    LDataTable *table = &_table;
    const LDataTableSpec &spec = _table.spec();
    const LDataTableLogic &logic = _table.logic();
    const auto section = [&](const QString &id, const QString &title, const QString &summary,
                             const std::function<void(QVBoxLayout *)> &options) {
        // The logic holds one open section id, so opening a section closes the one open before;
        // the options of a closed section are not built.
        const bool open = logic.openSection() == id;
        auto *heading = new SectionTitle(id, title, summary, open, this);
        heading->setAction(
            [table, id] { table->change([&](LDataTableLogic &state) { state.tapSection(id); }); });
        list->addWidget(heading);
        if (open) {
            options(list);
            list->addSpacing(6);
        }
        list->addWidget(new Divider(this));
    };
    if (spec.views) {
        // The id "mostrar" is also the logic's starting open section, so the views are unfolded
        // until another section is tapped or this one is closed.
        section(QStringLiteral("mostrar"), QStringLiteral("Mostrar"), logic.viewSummary(),
                [&](QVBoxLayout *into) {
                    const std::optional<QString> current = logic.filter();
                    for (const LDataOption &view : *spec.views) {
                        into->addWidget(new FilterOption(
                            QStringLiteral("filtro-") + view.key, view.label, current == view.key, true,
                            logic.viewCount(view.key),
                            [table, key = view.key] {
                                // setView() keeps the page, unlike chooseView() behind the
                                // toolbar's segments; pageFor() brings a page past the end back
                                // into range.
                                table->change([&](LDataTableLogic &state) { state.setView(key); });
                            },
                            this));
                    }
                });
    }
    for (const LDataGroup &group : spec.groups) {
        section(group.id, group.label, logic.groupSummary(group), [&](QVBoxLayout *into) {
            const QSet<QString> chosen = logic.selectedIn(group.id);
            for (const LDataOption &option : group.options) {
                into->addWidget(new FilterOption(
                    QStringLiteral("filtro-") + group.id + QLatin1Char('-') + option.key, option.label,
                    chosen.contains(option.key), false, logic.optionCount(group, option.key),
                    [table, id = group.id, key = option.key] {
                        table->change([&](LDataTableLogic &state) { state.toggle(id, key); });
                    },
                    this));
            }
        });
    }
    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(4, 8, 4, 2);
    footer->addWidget(new LLinkButton(
        {.key = QStringLiteral("filtros-quitar"),
         .label = QStringLiteral("Quitar filtros"),
         .onPressed = [table] { table->change([](LDataTableLogic &state) { state.clearFilters(); }); }}));
    footer->addStretch(1);
    // Closing the menu is what this button does, as the options report their change when tapped.
    // Its number follows the same rule as the toolbar's count: the spec's total if there is one,
    // else the visible rows.
    footer->addWidget(new SBtn({.key = QStringLiteral("filtros-listo"),
                                .label = QStringLiteral("Ver %1").arg(spec.totalCount.value_or(visibleCount)),
                                .onPressed = [table] { table->filterMenu().close(); },
                                .tone = SBtnTone::primary,
                                .height = 40}));
    list->addLayout(footer);
    updateGeometry();
}

QSize LDataTableFilterMenu::sizeHint() const
{
    // The width is fixed at menuWidth and the height is the layout's for that width, so it follows
    // the section that is open.
    return {int(menuWidth), lLayoutHeightForWidth(layout(), int(menuWidth))};
}
