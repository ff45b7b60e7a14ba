/*
 * Lays out a full-window page in one of two shapes and rebuilds it when the window crosses the
 * width limit. The constructor only parks the given controls as hidden children; the first resize
 * or show learns the width and builds. A rebuild moves those same controls into new panels and
 * deletes the old ones, so text, focus handlers and connections held by the controls live on. The
 * footer works alike: it remakes its row but keeps its two buttons and hands them new specs. Key
 * events that a child leaves unhandled climb to the frame and go to the handler in its spec.
 */
#include "ui/brand_logo/brand_logo.h"
#include "ui/design/frames/l_boot.h"
#include "ui/design/frames/l_scroll_area.h"
#include "ui/design/tokens/l_focus_keep.h"
#include "ui/design/tokens/l_text_label.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Text colour of the version line on the dark panel; the narrow page draws the same line in the
// muted palette colour instead.
constexpr QRgb sideVersion = 0xFFA5AEBD;
// At the smallest wide window, 1000, this leaves 640 for the content, enough for the default
// content width of 520 plus 48 of padding on either side.
constexpr int sidePanelWidth = 360;

// The page's content, held to the content width and centred in the space around it. Below it, on a
// narrow window, come the parts the side panel holds on a wide one (the block at its foot, the
// version line): they scroll with the page, for fixed at the window's foot they took a short
// window's height and stood over the content cut at its edge.
class BootContentArea final : public QWidget
{
public:
    // Takes its parts as children. The foot and version may be null and are then left out of both
    // measuring and placing.
    BootContentArea(QWidget *content, qreal contentWidth, bool wide, QWidget *foot, QWidget *version)
        : _content(content)
        , _foot(foot)
        , _version(version)
        , _contentWidth(contentWidth)
        , _padX(wide ? 48 : 20)
        , _padY(wide ? 32 : 18)
        , _centreVertically(wide)
    {
        setObjectName(QStringLiteral("boot-content"));
        for (QWidget *part : {_content, _foot, _version}) {
            if (part != nullptr) {
                part->setParent(this);
                // Taking a new parent hides a widget, and the content was hidden explicitly while
                // parked, so each part has to be shown again here.
                part->show();
            }
        }
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // The area has no layout of its own, so this flag on the policy is what makes the scroll
        // area ask heightForWidth and scroll once the page is taller than the viewport.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    bool hasHeightForWidth() const override { return true; }
    // Adds up the same pieces that placeContent stacks, so the two have to change together. On a
    // narrow window that is 18 + content + 18, then foot + 18, then the version line, which is
    // measured over the full width because it carries its own side margins.
    int heightForWidth(int width) const override
    {
        const int inner = contentWidthFor(width);
        int height = heightOf(_content, inner) + 2 * _padY;
        if (_foot != nullptr) {
            height += heightOf(_foot, inner) + _padY;
        }
        if (_version != nullptr) {
            height += heightOf(_version, width);
        }
        return height;
    }
    QSize sizeHint() const override
    {
        const int width = int(_contentWidth) + 2 * _padX;
        return {width, heightForWidth(width)};
    }
    // Padding alone, so the area can shrink with a narrow window; a larger minimum width would be
    // cut off, as the horizontal scroll bar is switched off.
    QSize minimumSizeHint() const override { return {2 * _padX, 2 * _padY}; }

protected:
    void resizeEvent(QResizeEvent *) override { placeContent(); }
    // A card that grows or shrinks in place (a line shown while it waits) asks to be placed again.
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::LayoutRequest) {
            placeContent();
            // Placing uses the present size; this also tells the scroll area that the wanted
            // height has changed, so that its range follows.
            updateGeometry();
        }
        return QWidget::event(event);
    }

private:
    // Stacks the parts from top to bottom with the padding between them. On a wide window the
    // content is centred but kept at least the padding from the top: in a height of 700, content
    // 400 high starts at 150, while content 680 high starts at 32 rather than 10.
    void placeContent()
    {
        const int w = contentWidthFor(width());
        const int h = heightOf(_content, w);
        const int x = (width() - w) / 2;
        const int y = _centreVertically ? std::max(_padY, (height() - h) / 2) : _padY;
        _content->setGeometry(x, y, w, h);
        int below = y + h + _padY;
        if (_foot != nullptr) {
            const int footHeight = heightOf(_foot, w);
            _foot->setGeometry(x, below, w, footHeight);
            below += footHeight + _padY;
        }
        if (_version != nullptr) {
            // The version line closes the page at its foot, however short the content.
            const int versionHeight = heightOf(_version, width());
            _version->setGeometry(0, std::max(below, height() - versionHeight), width(), versionHeight);
        }
    }
    // The smaller of the wished width and the room between the paddings. With 520 wished, a wide
    // area of 640 gives 520, centred at x 60; a narrow one of 400 gives 360 at x 20.
    int contentWidthFor(int width) const { return int(std::min<qreal>(_contentWidth, width - 2 * _padX)); }
    // Wrapping parts answer for the width they will really get; the others have one height, taken
    // from their size hint.
    static int heightOf(const QWidget *part, int width)
    {
        return part->hasHeightForWidth() ? part->heightForWidth(width) : part->sizeHint().height();
    }

    QWidget *_content;
    QWidget *_foot;
    QWidget *_version;
    qreal _contentWidth;
    int _padX;
    int _padY;
    bool _centreVertically;
};

// A navy ground painted by the widget itself. Radius 0 gives the square side panel and top bar;
// the foot block on a narrow page passes a rounded one.
class DarkPanel final : public QWidget
{
public:
    explicit DarkPanel(qreal radius = 0)
        : _radius(radius)
    {
        setAttribute(Qt::WA_StyledBackground, false);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(LPalette::navy));
        painter.drawRoundedRect(QRectF(rect()), _radius, _radius);
    }

private:
    qreal _radius;
};

// Wraps a control in a row with equal side margins. The row has no parent yet: the caller must add
// it to a layout, which then owns it and moves the control to that layout's widget.
QHBoxLayout *inset(QWidget *child, int side)
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(side, 0, side, 0);
    row->addWidget(child);
    return row;
}

} // namespace

LBootFrame::LBootFrame(LBootFrameSpec spec, QWidget *parent)
    : QWidget(parent)
    , _spec(std::move(spec))
{
    setObjectName(QStringLiteral("boot-frame"));
    // Parked at once so the frame owns the controls and none of them shows before the first build,
    // which waits for a known width.
    parkGivenControls();
    if (_spec.keyHandler) {
        // Without a focus policy the frame could not hold the keyboard itself, which showEvent
        // relies on when the page names no focus target.
        setFocusPolicy(Qt::StrongFocus);
    }
}

// Also takes the controls out of the panels they stood in, so that rebuild can delete those panels
// without deleting the controls. Side items must not be null; the other three may be.
void LBootFrame::parkGivenControls()
{
    for (QWidget *item : _spec.sideItems) {
        item->setParent(this);
        item->hide();
    }
    for (QWidget *item : {_spec.sideBottom, _spec.footer, _spec.content}) {
        if (item != nullptr) {
            item->setParent(this);
            item->hide();
        }
    }
}

QWidget *LBootFrame::buildContentArea(QWidget *foot, QWidget *version)
{
    auto *scroll = new LScrollArea;
    scroll->setObjectName(QStringLiteral("boot-scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The area follows the viewport's width and is at least as high as its height for that width,
    // so a short page fills the viewport and a long one scrolls.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto *area = new BootContentArea(_spec.content, _spec.contentWidth, _wide, foot, version);
    scroll->setWidget(area);
    // The page's colour shows through: setWidget turns the area's own fill on.
    area->setAutoFillBackground(false);
    return scroll;
}

// Returns null when there is no version to show, which both callers accept. The holder has no
// parent until the caller places it.
QWidget *LBootFrame::buildVersionLine(qreal size, QRgb colour, int side, int below)
{
    const std::optional<QString> line = bootVersionLine(_spec.versionText, _spec.bootVersionText);
    if (!line) {
        return nullptr;
    }
    auto *holder = new QWidget;
    auto *layout = new QVBoxLayout(holder);
    layout->setContentsMargins(side, 0, side, below);
    auto *label = new LTextLabel(*line, {.size = size, .weight = 400, .colour = QColor::fromRgba(colour)});
    label->setObjectName(QStringLiteral("boot-version"));
    layout->addWidget(label);
    return holder;
}

void LBootFrame::rebuild()
{
    // The given controls move into the new layout; only the frame's own parts are dropped.
    parkGivenControls();
    // A widget holds one layout at a time, so the old one must go before the new one can be
    // installed.
    delete layout();
    // Built from a copy of the side items, so appending the other controls leaves the spec's own
    // list alone. Null entries do no harm, since the search below finds real children.
    const QList<QWidget *> keep = QList<QWidget *>(_spec.sideItems)
                                  << _spec.sideBottom << _spec.footer << _spec.content;
    // Direct children are enough: whatever stood inside an old panel or scroll area is deleted
    // with it, except the given controls, which have already moved out.
    for (QWidget *child : findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!keep.contains(child)) {
            delete child;
        }
    }
    if (_wide) {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        auto *side = new DarkPanel;
        side->setObjectName(QStringLiteral("boot-side"));
        side->setFixedWidth(sidePanelWidth);
        auto *column = new QVBoxLayout(side);
        column->setContentsMargins(0, 40, 0, 32);
        column->setSpacing(0);
        auto *lockup = new BrandLockup(BrandLockup::heightForLockupWidth(240), true);
        column->addLayout(inset(lockup, 36));
        for (QWidget *item : _spec.sideItems) {
            column->addSpacing(32);
            // Shown before it joins the layout: parking hid it explicitly, and a layout does not
            // reveal a widget hidden that way. The same goes for the bottom block and the footer.
            item->show();
            // The step list spans the panel: its rows carry their own side space and bar.
            if (qobject_cast<LBootSteps *>(item) != nullptr) {
                column->addWidget(item);
            } else {
                column->addLayout(inset(item, 36));
            }
        }
        // Takes the spare height, pushing the bottom block and the version line to the foot of the
        // panel.
        column->addStretch(1);
        if (_spec.sideBottom != nullptr) {
            _spec.sideBottom->show();
            auto *bottom = inset(_spec.sideBottom, 36);
            // Replaces the margins set by inset to add 20 below, which keeps the block clear of
            // the version line.
            bottom->setContentsMargins(36, 0, 36, 20);
            column->addLayout(bottom);
        }
        if (QWidget *version = buildVersionLine(12, sideVersion, 36, 0)) {
            column->addWidget(version);
        }
        row->addWidget(side);
        auto *main = new QVBoxLayout;
        main->setSpacing(0);
        // No foot or version here, as the side panel already holds them. The stretch of 1 gives
        // the content the spare height while the footer keeps its own.
        main->addWidget(buildContentArea(nullptr, nullptr), 1);
        if (_spec.footer != nullptr) {
            _spec.footer->show();
            main->addWidget(_spec.footer);
        }
        row->addLayout(main, 1);
    } else {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        auto *bar = new DarkPanel;
        bar->setObjectName(QStringLiteral("boot-top-bar"));
        auto *barColumn = new QVBoxLayout(bar);
        barColumn->setContentsMargins(20, 22, 20, 18);
        barColumn->setSpacing(0);
        barColumn->addWidget(new BrandLockup(BrandLockup::heightForLockupWidth(150), true), 0,
                             Qt::AlignHCenter);
        barColumn->addSpacing(10);
        auto *title = new LTextLabel(_spec.phoneTitle, {.size = 18, .weight = 800, .colour = Qt::white});
        title->setObjectName(QStringLiteral("boot-phone-title"));
        title->setMaxLines(1);
        title->setAlignment(Qt::AlignHCenter);
        barColumn->addWidget(title);
        column->addWidget(bar);
        // What the side panel keeps at its foot stays within reach below the card, on the same
        // dark ground it was drawn for.
        QWidget *foot = nullptr;
        if (_spec.sideBottom != nullptr) {
            foot = new DarkPanel(LRadius::sheet);
            foot->setObjectName(QStringLiteral("boot-side-bottom"));
            auto *footColumn = new QVBoxLayout(foot);
            footColumn->setContentsMargins(20, 14, 20, 14);
            _spec.sideBottom->show();
            footColumn->addWidget(_spec.sideBottom);
        }
        // Either part may be null: the foot when no side bottom was given, the version line when
        // no version is known.
        column->addWidget(buildContentArea(foot, buildVersionLine(11.5, LPalette::muted, 20, 8)), 1);
        if (_spec.footer != nullptr) {
            _spec.footer->show();
            column->addWidget(_spec.footer);
        }
    }
    _built = true;
}

// Rebuilds on the first resize and afterwards only when the shape changes. Going from 1200 to 1100
// lets the layout adapt by itself; going on to 999 swaps the side panel for the top bar.
void LBootFrame::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const bool wide = lBootWide(this);
    if (!_built || wide != _wide) {
        _wide = wide;
        rebuild();
    }
}

void LBootFrame::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Covers a frame that is shown before a resize has built it.
    if (!_built) {
        _wide = lBootWide(this);
        rebuild();
    }
    // Focus is placed on the first show alone; when the page is hidden and shown again, the
    // keyboard stays where the user left it.
    if (_spec.keyHandler && !_focused) {
        _focused = true;
        // Children are shown first: a field that took the focus keeps it (its Enter still reaches
        // the handler, since a line edit passes Enter on to its parents).
        QWidget *current = QApplication::focusWidget();
        if (current == nullptr || !isAncestorOf(current)) {
            (_spec.focusTarget != nullptr ? _spec.focusTarget : this)->setFocus(Qt::OtherFocusReason);
        }
    }
}

void LBootFrame::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgba(LPalette::page));
}

// A handler that returns true ends the event here; otherwise it passes on to the parents as usual.
void LBootFrame::keyPressEvent(QKeyEvent *event)
{
    if (_spec.keyHandler && _spec.keyHandler(event)) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// The same handler also receives releases, so it has to look at the event's type, or one key
// stroke would act twice.
void LBootFrame::keyReleaseEvent(QKeyEvent *event)
{
    if (_spec.keyHandler && _spec.keyHandler(event)) {
        event->accept();
        return;
    }
    QWidget::keyReleaseEvent(event);
}

// Tries the next control in layout order first and wraps round at either end: Tab from the last
// stop goes to the first, Shift+Tab from the first to the last. If the focus lies outside the
// frame, or there are no stops, Qt's own chain decides.
bool LBootFrame::focusNextPrevChild(bool next)
{
    if (lFocusNextInLayoutOrder(this, next)) {
        return true;
    }
    // The frame fills the window: past its last control Tab comes round to its first, and the side
    // panel that stands before the content is reached too, not only what the window's chain holds.
    QWidget *focused = QApplication::focusWidget();
    const QList<QWidget *> stops = lTabStopsInLayoutOrder(this);
    if (focused != nullptr && isAncestorOf(focused) && !stops.isEmpty()) {
        stops.at(next ? 0 : stops.size() - 1)->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }
    return QWidget::focusNextPrevChild(next);
}

// The buttons start with empty specs and are filled by rebuild at once, in the narrow form, so the
// footer has a usable size hint before its width is known. The built flag stays false, which makes
// the first resize rebuild in any case.
LBootFooter::LBootFooter(LBootFooterSpec spec, QWidget *parent)
    : QWidget(parent)
    , _spec(std::move(spec))
    , _back(new LBootButton({}, this))
    , _next(new LBootButton({}, this))
{
    setObjectName(QStringLiteral("boot-footer"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    rebuild();
}

// Room between the side margins. Beside the side panel of a 1000 wide window the footer is 640
// wide and this gives 544; on a narrow window of 400 it gives 368.
int LBootFooter::innerWidth() const
{
    return width() - 2 * (_wide ? 48 : 16);
}

void LBootFooter::rebuild()
{
    // Only the layout and the progress are made anew; the buttons are the same controls.
    delete layout();
    // Finds nothing on the first run or when no progress was shown, and deleting null does
    // nothing. The bars inside go with their holder.
    delete findChild<QWidget *>(QStringLiteral("boot-progress"), Qt::FindDirectChildrenOnly);
    const int side = _wide ? 48 : 16;
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(side, 15, side, 14);
    row->setSpacing(0);
    _back->setSpec({.key = QStringLiteral("boot-atras"),
                    .label = QStringLiteral("Atrás"),
                    .onPressed = _spec.onBack,
                    .tone = LBootButtonTone::plain,
                    .keyHint = _wide ? std::optional<QString>(QStringLiteral("Esc")) : std::nullopt,
                    .icon = QStringLiteral("<path d=\"M15 6l-6 6 6 6\"/>"),
                    .height = 48,
                    .minWidth = 0});
    _back->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    row->addWidget(_back);
    // One stretch sets the buttons at opposite edges; with the progress a second one follows it,
    // so the bars float midway between the buttons.
    row->addStretch(1);
    if (_showsProgress) {
        auto *bars = new QWidget;
        bars->setObjectName(QStringLiteral("boot-progress"));
        auto *barRow = new QHBoxLayout(bars);
        barRow->setContentsMargins(0, 0, 0, 0);
        barRow->setSpacing(0);
        for (int i = 0; i < _spec.stepCount; ++i) {
            auto *bar = new QWidget;
            bar->setObjectName(QStringLiteral("boot-progress-%1").arg(i));
            bar->setFixedSize(32, 4);
            // Empty cells that only reserve space and carry this mark for paintEvent. With seven
            // steps and current step 2, cells 0 to 2 are marked and 3 to 6 are not.
            bar->setProperty("done", i <= _spec.currentStep);
            barRow->addWidget(bar);
        }
        row->addWidget(bars, 0, Qt::AlignVCenter);
        row->addStretch(1);
    }
    _next->setSpec({.key = _spec.nextKey,
                    .label = _spec.nextLabel,
                    .onPressed = _spec.onNext,
                    .tone = _spec.final ? LBootButtonTone::charge : LBootButtonTone::primary,
                    .keyHint = _wide ? std::optional<QString>(QStringLiteral("Enter")) : std::nullopt,
                    .icon = {},
                    .height = 48,
                    .minWidth = _roomy ? 200.0 : 0.0});
    row->addWidget(_next);
}

// Works out the new state from the new width before storing it, and rebuilds only when part of it
// changes. The margins depend on the window's width, the room on the footer's own.
void LBootFooter::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const bool wide = lBootWide(this);
    const int inner = width() - 2 * (wide ? 48 : 16);
    const bool roomy = LBreakpoints::bootFooterShowsProgress(inner);
    // Room and progress are kept apart: a narrow window can still have room enough for the 200
    // wide next button, yet shows no bars.
    const bool progress = wide && roomy;
    if (!_built || wide != _wide || progress != _showsProgress || roomy != _roomy) {
        _built = true;
        _wide = wide;
        _roomy = roomy;
        _showsProgress = progress;
        rebuild();
    }
}

void LBootFooter::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), Qt::white);
    painter.fillRect(QRect(0, 0, width(), 1), QColor::fromRgba(LPalette::line));
    // The progress bars are drawn here: 28 × 4 with 2 of space on each side, blue up to the current step.
    // Not before the layout has shown them in their place: drawn at their first place they stayed on
    // the screen there, for moving a hidden widget repaints nothing.
    QWidget *bars = findChild<QWidget *>(QStringLiteral("boot-progress"));
    if (bars != nullptr && !bars->isHidden()) {
        for (QWidget *bar : bars->findChildren<QWidget *>()) {
            // The cells sit two levels down, so their place is translated into the footer's
            // coordinates before drawing.
            const QRect cell(bar->mapTo(this, QPoint(0, 0)), bar->size());
            painter.setPen(Qt::NoPen);
            painter.setBrush(
                QColor::fromRgba(bar->property("done").toBool() ? LPalette::accent : LPalette::line));
            painter.drawRoundedRect(QRectF(cell).adjusted(2, 0, -2, 0), 2, 2);
        }
    }
}
