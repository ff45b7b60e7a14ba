/*
 * Builds the frame of the setup screens and the pieces placed in it: logo, title block, column,
 * grid and choice card. LSetupFrame has no body until rebuild runs from its window watch; each
 * change of orientation then makes a new body and moves the caller's one content widget into it,
 * while resizeEvent only adjusts the portrait margins. LGrid uses a single function both to
 * measure and to place its cells, so its reported height agrees with the positions it sets.
 * LChoiceCard takes its selected state at construction and has no setter for it.
 */
#include "ui/design/frames/l_setup.h"

#include "ui/brand_logo/brand_logo.h"
#include "ui/design/frames/l_scroll_area.h"
#include "ui/design/frames/l_wrap.h"
#include "ui/design/tokens/l_icons.h"
#include "ui/design/tokens/l_text_label.h"
#include "ui/design/tokens/l_window_watch.h"
#include "ui/line_icon/line_icon.h"

#include <QBoxLayout>
#include <QPainter>
#include <QScrollArea>

#include <cmath>

bool lSetupLandscape(const QWidget *place)
{
    // The size tested is the window's, not that of place, so a narrow widget inside a wide window
    // still counts as landscape.
    return LBreakpoints::isSetupLandscape(windowSizeOf(place));
}

qreal LSetupLogo::heightFor(qreal width)
{
    // Keeps the lockup's proportions: a width of 168 gives about 37.04, a width of 160 about
    // 35.28.
    return width * 286.5 / 1299.5;
}

LSetupLogo::LSetupLogo(qreal width, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("setup-logo"));
    // The lockup is given the exact height, while the widget is fixed at whole pixels: 168 wide
    // becomes 168 by 37.
    const qreal height = heightFor(width);
    setFixedSize(int(std::round(width)), int(std::round(height)));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new BrandLockup(height, false));
}

namespace {

// The content centred across the width; a row of its own lets a content of fixed width wrap its
// text at that width, not at the column's.
QHBoxLayout *centred(QWidget *content)
{
    // The row has no parent yet; the addLayout call that receives it takes ownership. The content
    // has stretch 0, so spare width is split equally between the two sides.
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(content);
    row->addStretch(1);
    return row;
}

QScrollArea *verticalScroller()
{
    auto *scroll = new LScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the inner widget follow the viewport's size. The stretches above and below the content
    // depend on this: they get height to share only when the inner widget is as tall as the
    // viewport.
    scroll->setWidgetResizable(true);
    // Content wider than the viewport is cut off rather than scrolled, so it has to fit the width.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    return scroll;
}

} // namespace

LSetupFrame::LSetupFrame(LSetupFrameSpec spec, QWidget *parent)
    : QWidget(parent)
    , _spec(spec)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The body is built from this callback because its shape depends on the window. Until rebuild
    // has run once, the layout is empty and scroller() returns null.
    new LWindowWatch(this, [this] { rebuild(); });
}

void LSetupFrame::rebuild()
{
    const bool landscape = lSetupLandscape(this);
    // _landscape starts as false, so without _built a first call in portrait would return here and
    // leave the frame empty.
    if (_built && landscape == _landscape) {
        return;
    }
    _built = true;
    _landscape = landscape;
    // The content must leave the old body before that body is discarded. Otherwise lDiscard would
    // clear its object name and the deferred deletion would destroy it together with the body.
    // From here on the frame is its parent.
    if (_spec.content != nullptr) {
        _spec.content->setParent(this);
        _spec.content->hide();
    }
    // The old body is hidden at once but deleted later, so both bodies can share the layout for a
    // moment; a hidden widget takes no room there.
    if (_body != nullptr) {
        lDiscard(_body);
    }
    _body = new QWidget;
    // The scroll area is new after each change of orientation, so callers must ask scroller()
    // again instead of keeping the pointer.
    _scroll = verticalScroller();
    // Null means landscape to resizeEvent. It also drops the pointer into the body that was just
    // discarded.
    _portraitColumn = nullptr;
    auto *inner = new QWidget;
    inner->setAutoFillBackground(false);
    if (landscape) {
        auto *row = new QHBoxLayout(_body);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        auto *left = new QWidget;
        // The margins of 36 and 12 leave 252 of these 300 for the logo, which is 168 wide.
        left->setFixedWidth(300);
        auto *leftLayout = new QVBoxLayout(left);
        leftLayout->setContentsMargins(36, 24, 12, 24);
        leftLayout->addWidget(new LSetupLogo(168), 0, Qt::AlignLeft | Qt::AlignVCenter);
        row->addWidget(left);
        auto *column = new QVBoxLayout(inner);
        column->setContentsMargins(12, 20, 32, 20);
        // Equal stretches above and below centre the content vertically. When the content is
        // taller than the viewport they shrink to nothing and the area scrolls.
        column->addStretch(1);
        if (_spec.content != nullptr) {
            column->addLayout(centred(_spec.content));
            // Undoes the explicit hide() above; showing the body alone would not reveal a child
            // that was hidden explicitly.
            _spec.content->show();
        }
        column->addStretch(1);
        _scroll->setWidget(inner);
        // QScrollArea::setWidget turns autoFillBackground on for its widget, so it has to be
        // switched off again after that call, or the page colour would be covered.
        inner->setAutoFillBackground(false);
        // Stretch 1 gives the scroll area all the width beyond the fixed logo column.
        row->addWidget(_scroll, 1);
    } else {
        auto *column = new QVBoxLayout(inner);
        column->setSpacing(0);
        column->addStretch(1);
        column->addWidget(new LSetupLogo(_spec.portraitLogoWidth), 0, Qt::AlignHCenter);
        column->addSpacing(int(std::round(_spec.portraitGap)));
        if (_spec.content != nullptr) {
            column->addLayout(centred(_spec.content));
            _spec.content->show();
        }
        column->addStretch(1);
        // Handed to resizeEvent, which sets the margins of this column; they are not set here
        // because they depend on the frame's width.
        _portraitColumn = inner;
        _scroll->setWidget(inner);
        inner->setAutoFillBackground(false);
        auto *wrap = new QVBoxLayout(_body);
        wrap->setContentsMargins(0, 0, 0, 0);
        wrap->addWidget(_scroll);
    }
    layout()->addWidget(_body);
    _body->show();
    // A new body does not by itself resize the frame, so the margins of the new column are applied
    // by a direct call. The event parameter is unused, which makes null acceptable.
    resizeEvent(nullptr);
}

void LSetupFrame::resizeEvent(QResizeEvent *)
{
    // Null before the first rebuild and in landscape, where the margins are fixed. The width
    // compared below is the frame's own, unlike the orientation test, which looks at the window.
    if (_portraitColumn != nullptr) {
        // A frame given less than 600 keeps only 16 around its column.
        const int outer = int(std::round(width() < 600 ? 16 : _spec.portraitOuter));
        _portraitColumn->layout()->setContentsMargins(outer, outer, outer, outer);
    }
}

void LSetupFrame::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The scroll area, its viewport and the inner widget leave their backgrounds unfilled, so this
    // is the colour seen behind the content.
    painter.fillRect(rect(), QColor::fromRgba(LPalette::page));
}

LSetupTitle::LSetupTitle(const LSetupTitleSpec &spec, QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Letter spacing scales with the size: the default title size of 26 gives -0.78.
    auto *title = new LTextLabel(spec.title, {.size = spec.titleSize,
                                              .weight = 800,
                                              .colour = QColor::fromRgba(LPalette::ink),
                                              .letterSpacing = -0.03 * spec.titleSize});
    title->setObjectName(QStringLiteral("setup-title"));
    column->addWidget(title);
    column->addSpacing(int(std::round(spec.gap)));
    auto *subtitle = new LTextLabel(spec.subtitle, {.size = spec.subtitleSize,
                                                    .colour = QColor::fromRgba(LPalette::muted),
                                                    .lineHeight = spec.subtitleLineHeight.value_or(0),
                                                    .figures = LFigures::tabular});
    subtitle->setObjectName(QStringLiteral("setup-subtitle"));
    column->addWidget(subtitle);
}

LStack::LStack(const QList<QWidget *> &children, qreal gap, QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(int(std::round(gap)));
    for (QWidget *child : children) {
        column->addWidget(child);
    }
    // Maximum keeps the stack from growing past its natural height, so spare height in the parent
    // does not open up the gaps between the children.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
}

// Places its children by hand instead of through a QLayout. It becomes their parent and so owns
// them. The column count is held to at least 1 because arrange divides by it.
LGrid::LGrid(const QList<QWidget *> &children, qreal gap, int columns, QWidget *parent)
    : QWidget(parent)
    , _children(children)
    , _gap(gap)
    , _columns(std::max(1, columns))
{
    for (QWidget *child : children) {
        child->setParent(this);
    }
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // A window can cross the narrow limit while the grid keeps its own width, and then no resize
    // event comes. The callback therefore renews the height hint and places the cells itself.
    new LWindowWatch(this, [this] {
        updateGeometry();
        arrange(width(), true);
    });
}

int LGrid::columnCount() const
{
    return LBreakpoints::isNarrowWindow(lWindowWidth(this)) ? 1 : _columns;
}

// Walks the children row by row and returns the total height for a width; geometry is set only
// when apply is true. With width 480, gap 12 and two columns a cell is 234 wide and the second
// starts at 246. Three children of heights 40, 60 and 50 make rows of 60 and 50, 122 in all with
// the gap.
int LGrid::arrange(int width, bool apply) const
{
    const int columns = columnCount();
    const qreal cell = (width - _gap * (columns - 1)) / columns;
    qreal y = 0;
    const int count = static_cast<int>(_children.size());
    for (int start = 0; start < count; start += columns) {
        int rowHeight = 0;
        for (int i = start; i < std::min(start + columns, count); ++i) {
            const QWidget *child = _children.at(i);
            // The minimum height counts too, because setGeometry would enlarge a child to its
            // minimum and let it overlap the next row.
            const int height = std::max(child->hasHeightForWidth() ? child->heightForWidth(int(cell))
                                                                   : child->sizeHint().height(),
                                        child->minimumHeight());
            rowHeight = std::max(rowHeight, height);
        }
        if (apply) {
            for (int i = start; i < std::min(start + columns, count); ++i) {
                // Computed from the column index in fractions and rounded only in toRect, so
                // rounding errors do not add up along the row.
                const qreal x = (i - start) * (cell + _gap);
                _children.at(i)->setGeometry(QRectF(x, y, cell, rowHeight).toRect());
            }
        }
        y += rowHeight + _gap;
    }
    // The loop adds a gap after the last row as well, which is taken off here. Without the empty
    // case a grid with no children would return a negative height.
    return _children.isEmpty() ? 0 : int(std::ceil(y - _gap));
}

QSize LGrid::sizeHint() const
{
    const int width = 480;
    // A nominal width for callers that ask before a width is known; heightForWidth answers for the
    // real one.
    return {width, arrange(width, false)};
}

QSize LGrid::minimumSizeHint() const
{
    return {0, 0};
}

int LGrid::heightForWidth(int width) const
{
    return arrange(width, false);
}

void LGrid::resizeEvent(QResizeEvent *)
{
    arrange(width(), true);
}

LChoiceCard::LChoiceCard(bool selected, QWidget *content, std::function<void()> onTap, QWidget *parent)
    : LTapSurface(parent)
    , _selected(selected)
{
    setDisablesWithoutAction(false);
    // onTap is moved away here, so the focus policy below has to ask hasAction() and not test
    // onTap.
    setAction(std::move(onTap));
    // The keyboard chooses too: Tab reaches a card that can be chosen, Enter or Space chooses it.
    setFocusPolicy(hasAction() ? Qt::StrongFocus : Qt::NoFocus);
    // A tap does not change _selected or the check mark, so showing the other state takes a newly
    // built card.
    setCheckable(selected);
    setChecked(selected);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(18, 16, 18, 16);
    row->setSpacing(12);
    if (content != nullptr) {
        row->addWidget(content, 1);
    }
    if (selected) {
        auto *check = new LineIcon(LIcons::check(), 22, QColor::fromRgba(LPalette::accent), 2.6);
        check->setObjectName(QStringLiteral("choice-check"));
        row->addWidget(check, 0, Qt::AlignVCenter);
    }
}

void LChoiceCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (_selected) {
        painter.setPen(QPen(QColor::fromRgba(LPalette::accent), 2));
        painter.setBrush(withOpacity(LPalette::accent, 0.06));
        // The pen is centred on the outline, so an inset of half its width, 1 here and 0.5 for the
        // thinner border below, keeps the whole stroke inside the widget.
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 12, 12);
        return;
    }
    painter.setPen(QPen(QColor::fromRgba(0xFFDCE8FA), 1));
    painter.setBrush(QColor::fromRgba(0xFFF8FBFF));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}
