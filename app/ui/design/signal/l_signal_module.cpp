/*
 * Builds the frame of a screen: a header arranged by window width, and under it a body with an
 * optional drawer beside it. The header takes the widgets of its spec as children and, when
 * rebuilt, moves them into new containers instead of recreating them. On wide windows they form
 * four blocks in a custom layout that uses one routine for both measuring and placing; on phones
 * they stack in a column. Both widgets leave their width-dependent steps to a callback they hand
 * to a window watch.
 */
#include "ui/design/signal/l_signal_module.h"

#include "ui/design/frames/l_scroll_area.h"
#include "ui/design/frames/l_wrap.h"
#include "ui/design/overlay/l_focus_hold.h"
#include "ui/design/signal/l_signal.h"
#include "ui/design/signal/l_signal_button.h"
#include "ui/design/tokens/l_icons.h"
#include "ui/design/tokens/l_text_label.h"
#include "ui/design/tokens/l_window_watch.h"

#include <QBoxLayout>
#include <QPainter>
#include <QScrollArea>

#include <cmath>

namespace {

constexpr int gap = 8;

struct Measured
{
    int width = 0;
    int height = 0;
};

// Gives the size of a block that may use at most maxWidth. A null, empty or zero-width item yields
// 0 by 0, which the callers treat as absent.
Measured measure(QLayoutItem *item, int maxWidth)
{
    if (item == nullptr || item->isEmpty() || maxWidth <= 0) {
        return {};
    }
    const QSize natural = item->sizeHint();
    // The hint is capped, not stretched: a block hinting 300 in a room of 284 gets 284, and its
    // height is then asked for that narrower width, so wrapped rows are counted.
    const int width = std::min(natural.width(), maxWidth);
    if (width <= 0) {
        return {};
    }
    const int height = item->hasHeightForWidth() ? item->heightForWidth(width) : natural.height();
    return {width, height};
}

// A present block counts its width plus one gap and an absent one nothing, so no stray gap is left
// for a missing block. A width of 100 counts as 108.
int extent(const Measured &block)
{
    return block.width > 0 ? block.width + gap : 0;
}

} // namespace

SHeaderFlow::SHeaderFlow(QWidget *parent)
    : QLayout(parent)
{
    setContentsMargins(0, 0, 0, 0);
}

SHeaderFlow::~SHeaderFlow()
{
    // A QLayout subclass has to delete its own items. The loop ends when takeAt finds no index 0
    // and returns null.
    while (QLayoutItem *item = takeAt(0)) {
        delete item;
    }
}

// The order is a contract with arrange, which reads the items by index. A second call would append
// four more, and arrange would then place nothing.
void SHeaderFlow::setBlocks(QWidget *lead, QWidget *summary, QWidget *controls, QWidget *actions)
{
    for (QWidget *block : {lead, summary, controls, actions}) {
        addWidget(block);
    }
}

void SHeaderFlow::addItem(QLayoutItem *item)
{
    _items.append(item);
}

QLayoutItem *SHeaderFlow::itemAt(int index) const
{
    return index >= 0 && index < _items.size() ? _items.at(index) : nullptr;
}

QLayoutItem *SHeaderFlow::takeAt(int index)
{
    return index >= 0 && index < _items.size() ? _items.takeAt(index) : nullptr;
}

int SHeaderFlow::heightForWidth(int width) const
{
    // A dry run with the same arithmetic as the real placement, so the height promised here
    // matches what setGeometry uses.
    return arrange(QRect(0, 0, width, 0), false);
}

QSize SHeaderFlow::sizeHint() const
{
    int width = 0;
    int height = 0;
    for (QLayoutItem *item : _items) {
        // An empty item gives the invalid size -1 by -1, which adds no width and leaves the height
        // alone. Widths of 200 and 100 give 316, one gap more than a single line needs.
        const QSize size = item->isEmpty() ? QSize() : item->sizeHint();
        width += size.width() > 0 ? size.width() + gap : 0;
        height = std::max(height, size.height());
    }
    return {width, height};
}

QSize SHeaderFlow::minimumSize() const
{
    // With no minimum, a parent may make the header narrower than one line needs, and arrange can
    // then use its second line.
    return {0, 0};
}

void SHeaderFlow::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

// Measures the blocks, decides between one line and two, and returns the height used. Items move
// only when apply is set; with a count other than four nothing is placed.
int SHeaderFlow::arrange(const QRect &rect, bool apply) const
{
    if (_items.size() != 4) {
        return 0;
    }
    const int w = rect.width();
    const Measured lead = measure(_items.at(0), w);
    const Measured summary = measure(_items.at(1), w);
    const Measured controls = measure(_items.at(2), w);
    // Actions may use what lead and summary leave; controls are not subtracted because they can
    // move down. With w 600, lead 200 and summary 100, the room is 600 - 200 - 8 - 108 = 284.
    const int actionsRoom = std::clamp(w - lead.width - gap - extent(summary), 0, w);
    const Measured actions = measure(_items.at(3), actionsRoom);
    const int oneLine = lead.width + extent(summary) + extent(controls) + extent(actions);
    const auto place = [&](int index, const Measured &block, int x, int y) {
        if (apply) {
            _items.at(index)->setGeometry(QRect(rect.left() + x, rect.top() + y, block.width, block.height));
        }
    };
    _oneLine = oneLine <= w;
    if (_oneLine) {
        const int h = std::max({lead.height, summary.height, controls.height, actions.height});
        // Positions run from the right edge inwards, so spare width collects after the lead. With
        // w 900, actions 200, controls 150 and summary 100, the blocks start at 700, 542 and 434.
        const int actionsX = w - actions.width;
        const int controlsX = actionsX - extent(controls);
        const int summaryX = controlsX - extent(summary);
        place(0, lead, 0, (h - lead.height) / 2);
        place(1, summary, summaryX, (h - summary.height) / 2);
        place(2, controls, controlsX, (h - controls.height) / 2);
        place(3, actions, actionsX, (h - actions.height) / 2);
        return h;
    }
    const int h1 = std::max({lead.height, summary.height, actions.height});
    const int actionsX = w - actions.width;
    place(0, lead, 0, (h1 - lead.height) / 2);
    place(1, summary, actionsX - extent(summary), (h1 - summary.height) / 2);
    place(3, actions, actionsX, (h1 - actions.height) / 2);
    place(2, controls, 0, h1 + gap);
    return h1 + gap + controls.height;
}

SHeader::SHeader(SHeaderSpec spec, QWidget *parent)
    : QWidget(parent)
    , _spec(std::move(spec))
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // These three may be null, but the two lists must not contain null, as their entries are used
    // unchecked.
    for (QWidget *given : {_spec.subtitle, _spec.bolt, _spec.summary}) {
        if (given != nullptr) {
            given->setParent(this);
        }
    }
    for (QWidget *given : _spec.controls + _spec.actions) {
        given->setParent(this);
    }
    auto *outer = new QVBoxLayout(this);
    outer->setSpacing(0);
    new LWindowWatch(this, [this] { rebuild(); });
}

// Makes a fresh row on each rebuild and moves the bolt into it. The back button and the bolt each
// bring their own trailing gap, so without them the row starts at the title.
QWidget *SHeader::titleRow()
{
    const SDense dense = SDense::of(this);
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (_spec.onBack) {
        auto *back = new SBtn({.key = QStringLiteral("modulo-volver"),
                               .icon = LIcons::chevronLeft(),
                               .onPressed = _spec.onBack,
                               .tone = SBtnTone::quiet,
                               .fontSize = 13.5,
                               .tooltip = QStringLiteral("Volver")});
        // A module opened as a layer starts on its own work, not on the way out of it.
        LFocusHold::markLeaving(back);
        layout->addWidget(back, 0, Qt::AlignVCenter);
        layout->addSpacing(gap);
    }
    if (_spec.bolt != nullptr) {
        layout->addWidget(_spec.bolt, 0, Qt::AlignVCenter);
        _spec.bolt->show();
        layout->addSpacing(gap);
    }
    auto *title = new LTextLabel(_spec.title, {.size = qreal(dense.phone() ? 18 : 20),
                                               .weight = 800,
                                               .colour = QColor::fromRgba(LPalette::ink),
                                               .letterSpacing = -0.2});
    title->setObjectName(QStringLiteral("modulo-titulo"));
    title->setMaxLines(1);
    layout->addWidget(title, 1, Qt::AlignVCenter);
    // Wide, the title row takes no more than its content; on a phone it takes the free width.
    row->setSizePolicy(dense.phone() ? QSizePolicy::Expanding : QSizePolicy::Maximum, QSizePolicy::Fixed);
    return row;
}

QWidget *SHeader::wrapGroup(const QList<QWidget *> &items, bool alignEnd)
{
    auto *group = new QWidget;
    auto *wrap = new LWrapLayout(gap, gap, group);
    wrap->setAlignEnd(alignEnd);
    for (QWidget *item : items) {
        wrap->addWidget(item);
        item->show();
    }
    return group;
}

void SHeader::rebuild()
{
    const SDense dense = SDense::of(this);
    const bool wide = !dense.phone();
    // This flag governs the wide arrangement only; the phone column shows the summary whenever
    // there is one.
    const bool showsSummary =
        _spec.summary != nullptr && wide && !LBreakpoints::signalHeaderDropsExtra(dense.width());
    // A window change that alters neither flag keeps the current arrangement. _built lets the
    // first call through even when both flags equal their initial false.
    if (_built && wide == _wide && showsSummary == _showsSummary) {
        return;
    }
    _built = true;
    _wide = wide;
    _showsSummary = showsSummary;
    // Keep the screen's controls while the old arrangement goes.
    for (QWidget *given : {_spec.subtitle, _spec.bolt, _spec.summary}) {
        if (given != nullptr) {
            given->setParent(this);
            // A summary left out of the new arrangement stays a direct child of the header with no
            // layout to place it, so it has to remain hidden.
            given->hide();
        }
    }
    for (QWidget *given : _spec.controls + _spec.actions) {
        given->setParent(this);
        given->hide();
    }
    if (_content != nullptr) {
        lDiscard(_content);
    }
    // The flow belonged to the old content, and the phone column makes no new one, so flow()
    // returns null there.
    _flow = nullptr;
    auto *outer = static_cast<QVBoxLayout *>(layout());
    outer->setContentsMargins(wide ? QMargins(18, 14, 18, 10) : QMargins(12, 10, 12, 8));
    _content = new QWidget;
    if (wide) {
        auto *lead = new QWidget;
        auto *leadRow = new QHBoxLayout(lead);
        leadRow->setContentsMargins(0, 0, 0, 0);
        leadRow->setSpacing(gap);
        QWidget *title = titleRow();
        title->setFixedHeight(dense.control());
        leadRow->addWidget(title);
        if (_spec.subtitle != nullptr) {
            auto *box = new QWidget;
            box->setFixedHeight(dense.control());
            auto *boxLayout = new QHBoxLayout(box);
            boxLayout->setContentsMargins(0, 0, 0, 0);
            boxLayout->addWidget(_spec.subtitle, 0, Qt::AlignVCenter);
            _spec.subtitle->show();
            leadRow->addWidget(box);
        }
        // SHeaderFlow needs four blocks, so an absent one is replaced by a bare widget fixed at 0
        // by 0, which measure turns into no width and no gap.
        QWidget *summary = new QWidget;
        if (showsSummary) {
            auto *holder = new QHBoxLayout(summary);
            holder->setContentsMargins(0, 0, 0, 0);
            holder->addWidget(_spec.summary);
            _spec.summary->show();
        } else {
            summary->setFixedSize(0, 0);
        }
        QWidget *controls = _spec.controls.isEmpty() ? new QWidget : wrapGroup(_spec.controls, false);
        QWidget *actions = _spec.actions.isEmpty() ? new QWidget : wrapGroup(_spec.actions, true);
        for (QWidget *empty : {controls, actions}) {
            // wrapGroup installs a layout, so a widget without one is a placeholder.
            if (empty->layout() == nullptr) {
                empty->setFixedSize(0, 0);
            }
        }
        _flow = new SHeaderFlow(_content);
        _flow->setBlocks(lead, summary, controls, actions);
    } else {
        auto *column = new QVBoxLayout(_content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        auto *first = new QHBoxLayout;
        first->setSpacing(0);
        first->addWidget(titleRow(), 1);
        // One or two actions share the title's line; three or more get a row of their own below
        // it, pushed to the end by a stretch.
        if (_spec.actions.size() <= 2) {
            for (QWidget *action : _spec.actions) {
                first->addSpacing(gap);
                first->addWidget(action, 0, Qt::AlignVCenter);
                action->show();
            }
        }
        column->addLayout(first);
        if (_spec.actions.size() >= 3) {
            column->addSpacing(gap);
            auto *actions = new QHBoxLayout;
            actions->setSpacing(gap);
            actions->addStretch(1);
            for (QWidget *action : _spec.actions) {
                actions->addWidget(action);
                action->show();
            }
            column->addLayout(actions);
        }
        if (_spec.subtitle != nullptr) {
            column->addSpacing(4);
            column->addWidget(_spec.subtitle);
            _spec.subtitle->show();
        }
        if (_spec.summary != nullptr) {
            column->addSpacing(gap);
            column->addWidget(_spec.summary);
            _spec.summary->show();
        }
        for (QWidget *control : _spec.controls) {
            column->addSpacing(gap);
            column->addWidget(control);
            control->show();
        }
    }
    outer->addWidget(_content);
    _content->show();
    updateGeometry();
}

SModule::SModule(SModuleSpec spec, QWidget *parent)
    : QWidget(parent)
    , _spec(spec)
    , _bodyArea(new QWidget)
    , _bodyHolder(new QWidget)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (_spec.header != nullptr) {
        column->addWidget(_spec.header);
    }
    auto *row = new QHBoxLayout(_bodyArea);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    column->addWidget(_bodyArea, 1);
    // This layout has no parent until row->addLayout adopts it; the widgets added meanwhile get
    // their parent at that point.
    auto *bodyLayout = new QVBoxLayout;
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    if (_spec.scroll) {
        auto *scroll = new LScrollArea;
        scroll->setObjectName(QStringLiteral("modulo-desplazable"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
        scroll->viewport()->setAutoFillBackground(false);
        _bodyHolder->setAutoFillBackground(false);
        scroll->setWidget(_bodyHolder);
        // QScrollArea::setWidget turns the holder's background fill on, so it has to be turned off
        // again after that call, or it would cover the page colour from paintEvent.
        _bodyHolder->setAutoFillBackground(false);
        bodyLayout->addWidget(scroll);
    } else {
        bodyLayout->addWidget(_bodyHolder);
    }
    auto *inner = new QVBoxLayout(_bodyHolder);
    inner->setSpacing(0);
    if (_spec.body != nullptr) {
        // Without scrolling the body takes the full height; with it, the body gets no stretch and
        // the one added below takes up the spare height.
        inner->addWidget(_spec.body, _spec.scroll ? 0 : 1);
    }
    if (_spec.scroll) {
        inner->addStretch(1);
    }
    row->addLayout(bodyLayout, 1);
    if (_spec.drawer != nullptr) {
        _drawerHolder = new QWidget;
        auto *drawerLayout = new QVBoxLayout(_drawerHolder);
        drawerLayout->setSpacing(0);
        drawerLayout->addWidget(_spec.drawer);
        row->addWidget(_drawerHolder);
    }
    new LWindowWatch(this, [this] { applyPadding(); });
}

// The limit itself counts as narrow: 500 gives side margins of 12, while 501 gives 18.
QMargins SModule::bodyPaddingForWidth(int screenWidth)
{
    return screenWidth > 500 ? QMargins(18, 0, 18, 14) : QMargins(12, 0, 12, 10);
}

QMargins SModule::bodyPadding(const QWidget *place)
{
    return bodyPaddingForWidth(lWindowWidth(place));
}

void SModule::applyPadding()
{
    const QMargins padding = bodyPadding(this);
    _bodyHolder->layout()->setContentsMargins(padding);
    if (_drawerHolder != nullptr) {
        _drawerHolder->layout()->setContentsMargins(0, 0, padding.right(), padding.bottom());
        // The right margin comes on top, so the drawer keeps its full width: 420 with a padding of
        // 18 makes a holder of 438. The space between body and drawer is the body's own right
        // margin.
        _drawerHolder->setFixedWidth(int(std::round(_spec.drawerWidth)) + padding.right());
    }
}

void SModule::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgba(LPalette::page));
}
