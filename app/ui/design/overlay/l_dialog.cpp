/*
 * Shows dialogs as a card over a window and hands their results back to the caller. LDialog parks
 * the given controls as its own hidden children, picks a frame mode from the window's size, builds
 * heading, content and action band around the controls, then measures them to place the card. A
 * new mode drops those parts and builds them again, while a resize or layout request within the
 * same mode only places the card anew. The functions at the end push a dialog onto the window's
 * overlay as a route, and the awaited forms turn the closing callback into a future.
 */
#include "ui/design/overlay/l_dialog.h"

#include "ui/design/buttons/l_buttons.h"
#include "ui/design/frames/l_scroll_area.h"
#include "ui/design/overlay/l_dialog_boxes.h"
#include "ui/design/overlay/l_dialog_keys.h"
#include "ui/design/overlay/l_focus_hold.h"
#include "ui/design/overlay/l_overlay.h"
#include "ui/design/tokens/l_icons.h"
#include "ui/design/tokens/l_paint.h"
#include "ui/design/tokens/l_text_label.h"

#include <QBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPromise>
#include <QScrollArea>
#include <QScrollBar>
#include <qcoro/qcorofuture.h>

#include <cmath>

namespace {

QPainterPath cardShape(const QRectF &rect, bool phone)
{
    QPainterPath path;
    if (!phone) {
        path.addRoundedRect(rect, LRadius::dialog, LRadius::dialog);
        return path;
    }
    // A bottom sheet: only the two top corners are rounded.
    const qreal r = LRadius::sheet;
    path.moveTo(rect.left(), rect.bottom());
    path.lineTo(rect.left(), rect.top() + r);
    // Qt counts angles anticlockwise from three o'clock, so 180 with a sweep of -90 runs clockwise
    // from the left edge to the top. With r at 20 and the rect at the origin, the arc box is 40 by
    // 40 and the curve goes from (0, 20), where the line stopped, to (20, 0).
    path.arcTo(QRectF(rect.left(), rect.top(), 2 * r, 2 * r), 180, -90);
    path.lineTo(rect.right() - r, rect.top());
    path.arcTo(QRectF(rect.right() - 2 * r, rect.top(), 2 * r, 2 * r), 90, -90);
    path.lineTo(rect.right(), rect.bottom());
    path.closeSubpath();
    return path;
}

// The white card; it keeps taps for itself so they never reach the barrier.
class DialogCard final : public QWidget
{
public:
    explicit DialogCard(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("dialog-card"));
    }

    // Set by rebuild() from the frame mode. ActionBand reads it too, so card and band are cut to
    // the same outline.
    bool phone = false;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(cardShape(rect(), phone), QColor::fromRgba(LPalette::surface));
    }
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
};

// The tinted band of actions; its lower corners follow the card's.
class ActionBand final : public QWidget
{
public:
    // The band keeps a reference to the card and maps its own position into it when painting, so
    // it must sit somewhere inside that card by then; rebuild() sees to that by adding it to the
    // card's column.
    ActionBand(DialogCard &card, QWidget *parent)
        : QWidget(parent)
        , _card(card)
    {
        setObjectName(QStringLiteral("dialog-actions-band"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The card's outline is moved into the band's coordinates. For a band at y 300 in a card
        // 360 tall the outline runs from -300 to 60, so its lower corners fall on the band's own
        // bottom edge.
        const QPoint offset = mapTo(&_card, QPoint(0, 0));
        painter.setClipPath(cardShape(QRectF(_card.rect()).translated(-offset), _card.phone));
        painter.fillRect(rect(), QColor::fromRgba(LPalette::page));
    }

private:
    DialogCard &_card;
};

// The height a layout wants at a width, whether or not any of its items wrap.
int layoutHeight(QLayout &layout, int width)
{
    // A box layout in which nothing wraps answers -1 when asked for a height at a width, so its
    // size hint is taken instead.
    return layout.hasHeightForWidth() ? layout.totalHeightForWidth(width) : layout.totalSizeHint().height();
}

// Stacks the items in list order with no margins; the layout makes them children of the owner. The
// layout is returned so that the caller can add a stretch or set margins of its own. The gap loses
// its fraction: 12.5 becomes 12.
QVBoxLayout *stack(QWidget *owner, qreal gap, const QList<QWidget *> &items)
{
    auto *layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(int(gap));
    for (QWidget *item : items) {
        layout->addWidget(item);
    }
    return layout;
}

LTextStyle titleStyle()
{
    LTextStyle style;
    style.size = 16.5;
    style.weight = 800;
    return style;
}

LTextStyle dialogSubtitleStyle()
{
    LTextStyle style;
    style.size = 13.5;
    style.colour = QColor::fromRgba(LPalette::secondaryText);
    // Digits of equal width keep the line from shifting sideways when setSubtitle() changes a
    // number in it.
    style.figures = LFigures::tabular;
    return style;
}

LTextStyle footerNoteStyle()
{
    LTextStyle style;
    style.size = 12.5;
    style.colour = QColor::fromRgba(LPalette::muted);
    return style;
}

} // namespace

// Builds no frame yet, since the mode depends on the window's size; the first resize or show does
// that. The footer comes before the parking so that its two buttons are already among the actions
// and are adopted and hidden with the rest.
LDialog::LDialog(LDialogSpec spec, QWidget *parent)
    : QWidget(parent)
    , _spec(std::move(spec))
    , _card(new DialogCard(this))
{
    setObjectName(_spec.key);
    if (_spec.confirmFooter) {
        buildConfirmFooter();
    }
    parkGivenControls();
}

void LDialog::buildConfirmFooter()
{
    const LDialogConfirmFooter &footer = *_spec.confirmFooter;
    std::function<void()> cancel = footer.onCancel;
    if (!cancel) {
        // The route is looked up at the press, because a dialog made inside a builder may have no
        // parent yet while its constructor runs. Closing without an argument leaves no result.
        cancel = [this] {
            if (LRoute *route = LRoute::enclosing(this); route != nullptr && !route->isClosed()) {
                route->close();
            }
        };
    }
    auto *cancelButton = new LSecondaryButton({.key = footer.cancelKey,
                                               .label = footer.cancelLabel,
                                               .onPressed = cancel,
                                               .keyHint = footer.cancelHint});
    LFocusHold::markLeaving(cancelButton);
    // Either sign of danger is enough, the footer's tone or the dialog's own. The dialog's tone is
    // not drawn, but it counts here.
    if (footer.tone == LButtonTone::danger || _spec.tone == LTone::red) {
        LFocusHold::markSafeAnswer(cancelButton);
    }
    _spec.actions.append(cancelButton);
    // Starts empty and gets its label, handler and tone from refreshFooter(), which thus serves
    // the first build and later changes alike. _confirm has to be set first, as refreshFooter()
    // returns at once while it is null.
    _confirm = new LPrimaryButton({});
    _spec.actions.append(_confirm);
    refreshFooter();
    if (!footer.confirmKeys.isEmpty()) {
        // A key outside the list answers false before confirmFromKey() is reached, while a listed
        // one answers true. With confirmKeys holding F12, Enter is left alone and F12 is taken
        // even when confirming is not allowed. Modifiers are not looked at.
        new LDialogKeys(*this, [this](int key, Qt::KeyboardModifiers) {
            return _spec.confirmFooter->confirmKeys.contains(key) && confirmFromKey();
        });
    }
}

// Runs onConfirm directly instead of going through the button, and asks canConfirm afresh, so the
// answer holds even if refreshFooter() has not run since the last change. It needs a confirm
// footer in the spec; the key handler that calls it exists only with one.
bool LDialog::confirmFromKey()
{
    // A disabled confirm swallows its keys too: passed on, Enter would reach the field, whose own
    // submit usually confirms.
    const LDialogConfirmFooter &footer = *_spec.confirmFooter;
    if ((!footer.canConfirm || footer.canConfirm()) && footer.onConfirm) {
        footer.onConfirm();
    }
    return true;
}

void LDialog::refreshFooter()
{
    // Without a confirm footer there is no button, so a call then does nothing.
    if (_confirm == nullptr) {
        return;
    }
    const LDialogConfirmFooter &footer = *_spec.confirmFooter;
    // A footer without canConfirm counts as enabled. When the answer is false the button gets an
    // empty onPressed, and everything else in its spec stays the same.
    const bool enabled = !footer.canConfirm || footer.canConfirm();
    _confirm->setSpec({.key = footer.confirmKey,
                       .label = footer.confirmLabel,
                       .onPressed = enabled ? footer.onConfirm : std::function<void()>(),
                       .keyHint = footer.confirmHint,
                       .tone = footer.tone});
}

// Makes the dialog itself the parent of each given control, which also takes it out of whatever
// layout and part held it. rebuild() relies on this, since a control still inside a part would be
// deleted with it. The lists must hold no null pointers; only headerExtra may be null.
void LDialog::parkGivenControls()
{
    for (QWidget *item : _spec.body + _spec.side + _spec.actions) {
        item->setParent(this);
        item->hide();
    }
    if (_spec.headerExtra != nullptr) {
        _spec.headerExtra->setParent(this);
        _spec.headerExtra->hide();
    }
}

bool LDialog::isShort(const QWidget *context)
{
    return LBreakpoints::isShortWindow(windowSizeOf(context).height());
}

// Collects what both the mode and the card's geometry are worked out from, so the two go by the
// same facts. The size is the window's, not this widget's, and hasActions also counts the buttons
// of a confirm footer because they were appended to the actions.
LDialogFrameInput LDialog::frameInput() const
{
    LDialogFrameInput input;
    input.window = windowSizeOf(this);
    input.maxWidth = _spec.maxWidth;
    input.hasSide = !_spec.side.isEmpty();
    input.sideBySide = _spec.sideBySide;
    input.hasActions = !_spec.actions.isEmpty();
    input.hasFooterNote = _spec.footerNote.has_value();
    return input;
}

void LDialog::setTitle(const QString &title)
{
    // The spec keeps the text for the next rebuild, which makes a new label. The label is found by
    // name for the same reason: a stored pointer would dangle once the old heading is deleted.
    // Before the first build there is no label and only the spec changes.
    _spec.title = title;
    if (auto *line = findChild<LTextLabel *>(QStringLiteral("dialog-title"))) {
        line->setText(title);
    }
}

void LDialog::setSubtitle(const QString &subtitle)
{
    _spec.subtitle = subtitle;
    // The label exists only if the spec held a subtitle when the heading was built.
    if (auto *line = findChild<LTextLabel *>(QStringLiteral("dialog-subtitle"))) {
        line->setText(subtitle);
    }
}

// The titles take the spare width, with the extra control and the close button to their right. In
// a narrow frame the extra control moves to a line of its own below, so that it does not squeeze
// the title. The caller places the returned widget, which has no parent yet.
QWidget *LDialog::buildHeading()
{
    auto *heading = new QWidget;
    heading->setObjectName(QStringLiteral("dialog-heading"));
    auto *column = new QVBoxLayout(heading);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *row = new QHBoxLayout;
    row->setSpacing(0);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(3);
    auto *title = new LTextLabel(_spec.title, titleStyle());
    title->setObjectName(QStringLiteral("dialog-title"));
    titles->addWidget(title);
    if (_spec.subtitle) {
        auto *subtitle = new LTextLabel(*_spec.subtitle, dialogSubtitleStyle());
        subtitle->setObjectName(QStringLiteral("dialog-subtitle"));
        titles->addWidget(subtitle);
    }
    row->addLayout(titles, 1);
    if (_spec.headerExtra != nullptr && !_mode.narrow) {
        row->addSpacing(12);
        row->addWidget(_spec.headerExtra, 0, Qt::AlignTop);
        // Parking hid the control explicitly, and a child hidden that way stays hidden when its
        // parent is shown.
        _spec.headerExtra->show();
    }
    if (_spec.closable) {
        row->addSpacing(8);
        auto *close = new LIconButton({.key = QStringLiteral("dialog-close"),
                                       .icon = {.markup = LControlGlyphs::closeCross(),
                                                .strokeWidth = 2.0,
                                                .size = 18.0,
                                                .colour = QColor::fromRgba(LPalette::secondaryText)},
                                       .onPressed =
                                           [this] {
                                               if (LRoute *route = LRoute::enclosing(this)) {
                                                   route->close();
                                               }
                                           },
                                       .tooltip = QStringLiteral("Cerrar (Esc)"),
                                       .round = true,
                                       .size = 32});
        LFocusHold::markLeaving(close);
        row->addWidget(close, 0, Qt::AlignTop);
    }
    column->addLayout(row);
    if (_spec.headerExtra != nullptr && _mode.narrow) {
        column->addSpacing(12);
        column->addWidget(_spec.headerExtra, 0, Qt::AlignLeft);
        _spec.headerExtra->show();
    }
    return heading;
}

// The side margins match those of the content, so title and body start on the same line. The
// bottom margin is the mode's gap, which stands in for the spacing a heading inside the content
// would get from the layout.
QWidget *LDialog::buildPinnedHeading()
{
    auto *top = new QWidget;
    top->setObjectName(QStringLiteral("dialog-top"));
    auto *layout = new QVBoxLayout(top);
    layout->setContentsMargins(16, 14, 16, int(_mode.gap));
    layout->setSpacing(0);
    layout->addWidget(buildHeading());
    return top;
}

// Takes the heading as its first item, or null when the heading is pinned above. A split frame
// puts body and side next to each other; otherwise they run in one column, body first.
QWidget *LDialog::buildContent(QWidget *heading)
{
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("dialog-content"));
    for (QWidget *item : _spec.body + _spec.side) {
        item->show();
    }
    // Under a pinned heading the content starts at once: the heading keeps the gap below itself.
    const int top = heading != nullptr ? 14 : 0;
    if (_mode.split) {
        auto *layout = new QVBoxLayout(content);
        layout->setSpacing(int(_mode.gap));
        if (heading != nullptr) {
            layout->addWidget(heading);
        }
        auto *columns = new QHBoxLayout;
        columns->setSpacing(20);
        auto *body = new QWidget;
        body->setObjectName(QStringLiteral("dialog-body"));
        // The stretch at the end keeps the items at the top of the shorter column. With a body of
        // 300 and a side of 180, the side's stretch takes the remaining 120 instead of its items
        // spreading out.
        stack(body, _mode.gap, _spec.body)->addStretch();
        auto *side = new QWidget;
        side->setObjectName(QStringLiteral("dialog-side"));
        stack(side, _mode.gap, _spec.side)->addStretch();
        // Equal stretch shares the width evenly as far as the minimum widths allow. A card 760
        // wide leaves 728 inside the margins and 708 without the gap, so 354 for each column.
        columns->addWidget(body, 1);
        columns->addWidget(side, 1);
        layout->addLayout(columns);
        layout->setContentsMargins(16, top, 16, 14);
    } else {
        QList<QWidget *> items = _spec.body + _spec.side;
        if (heading != nullptr) {
            items.prepend(heading);
        }
        QVBoxLayout *layout = stack(content, _mode.gap, items);
        // Replaces the zero margins that stack() has set.
        layout->setContentsMargins(16, top, 16, 14);
    }
    return content;
}

// Needs at least one action or a shown note: with no note the actions are added without a check,
// and a shown note is read from the spec without one. In a narrow frame the buttons stand above
// the note, otherwise to the right of it.
QWidget *LDialog::buildActionBand()
{
    // The cast holds because the constructor makes _card as a DialogCard; the header knows it only
    // as a QWidget, since the class is local here.
    auto *band = new ActionBand(*static_cast<DialogCard *>(_card), nullptr);
    auto *insets = new QVBoxLayout(band);
    insets->setContentsMargins(16, 10, 16, 10);
    insets->setSpacing(0);
    LDialogActions *actions = _spec.actions.isEmpty() ? nullptr : new LDialogActions(_spec.actions);
    LTextLabel *note = nullptr;
    if (_mode.showsFooterNote) {
        note = new LTextLabel(*_spec.footerNote, footerNoteStyle());
        note->setObjectName(QStringLiteral("dialog-footer-note"));
    }
    if (note != nullptr && _mode.narrow) {
        if (actions != nullptr) {
            insets->addWidget(actions, 0, Qt::AlignRight);
            insets->addSpacing(10);
        }
        insets->addWidget(note);
    } else if (note == nullptr) {
        insets->addWidget(actions, 0, Qt::AlignRight);
    } else {
        auto *row = new QHBoxLayout;
        row->setSpacing(0);
        // Note and buttons share the row 2 to 3. Of 512 inside the insets, 12 go to the gap, 200
        // to the note and 300 to the buttons, unless their minimum widths need more.
        row->addWidget(note, 2);
        if (actions != nullptr) {
            // The note wraps; the buttons beside it keep their whole labels.
            actions->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
            row->addSpacing(12);
            auto *right = new QHBoxLayout;
            // Takes what the buttons leave of their share, so they stay at the right edge.
            right->addStretch();
            right->addWidget(actions);
            row->addLayout(right, 3);
        }
        insets->addLayout(row);
    }
    return band;
}

void LDialog::rebuild()
{
    // The spec's controls move into the new layouts; only the frame's own parts are dropped.
    parkGivenControls();
    // The old layout goes first, because a widget accepts no second one while it still has a
    // layout. On the first build there is none, and deleting null does nothing.
    delete _card->layout();
    // Direct children are enough, as each takes its own subtree with it. The list is a copy, so
    // deleting while walking it does no harm.
    for (QWidget *child : _card->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        delete child;
    }
    // placeCard() tells from a null _top or _band that the frame has no such part, so no pointer
    // may outlive the part it named.
    _top = nullptr;
    _content = nullptr;
    _band = nullptr;
    _scroll = nullptr;
    static_cast<DialogCard *>(_card)->phone = _mode.phone;
    auto *column = new QVBoxLayout(_card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (_spec.scrollable) {
        // The title and the close control stay in sight while the content scrolls under them.
        _top = buildPinnedHeading();
        column->addWidget(_top);
    }
    _content = buildContent(_top != nullptr ? nullptr : buildHeading());
    if (_spec.scrollable) {
        _scroll = new LScrollArea;
        _scroll->setObjectName(QStringLiteral("dialog-scroll"));
        _scroll->setFrameShape(QFrame::NoFrame);
        _scroll->setWidgetResizable(true);
        _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        _scroll->viewport()->setAutoFillBackground(false);
        _scroll->setWidget(_content);
        // Zero would count as not set and bring back the scroll area's own minimum hint; 1 lets it
        // shrink almost to nothing when the card is short of room.
        _scroll->setMinimumHeight(1);
        // Left to its minimum size, content that wraps would be held as tall as at its narrowest
        // (a note under a field takes more lines there), and a body that fits the card was cut
        // and scrolled: the scroll area then goes by the height its width gives.
        if (_content->layout()->hasHeightForWidth()) {
            _content->setSizePolicy(_content->sizePolicy().horizontalPolicy(), QSizePolicy::Ignored);
        }
        // A scroll area keeps its content's layout requests to itself; the card must still grow
        // when the content does (a list opening, a problem line appearing).
        _content->installEventFilter(this);
        // The card's white shows through: setWidget turns the content's own fill on.
        _content->setAutoFillBackground(false);
        column->addWidget(_scroll, 1);
    } else {
        column->addWidget(_content, 1);
    }
    if (_mode.hasActionBand) {
        _band = buildActionBand();
        column->addWidget(_band);
    }
    // Set last: event() and eventFilter() leave placeCard() alone until then, and it needs
    // _content to exist.
    _built = true;
}

// Fixes the width first, since wrapped text has a height only at a known width, then measures the
// parts at that width and lets the window decide the final rect. It must run after rebuild().
void LDialog::placeCard()
{
    const LDialogFrameInput input = frameInput();
    const qreal width = dialogCardWidth(input);
    const int topHeight = _top != nullptr ? layoutHeight(*_top->layout(), int(width)) : 0;
    // The pinned heading is counted in here. With a heading of 60, content of 200 and a band of
    // 52, the card asks for 312 in all.
    const int contentHeight = layoutHeight(*_content->layout(), int(width)) + topHeight;
    const int bandHeight = _band != nullptr ? layoutHeight(*_band->layout(), int(width)) : 0;
    // The heading and the buttons keep the height they need at this width; only the body gives
    // way when the card is short of room. A scroll area asks for more than an empty body holds, and
    // left to share the card it took that room from the heading, cutting the title in half.
    if (_top != nullptr) {
        _top->setFixedHeight(topHeight);
    }
    if (_band != nullptr) {
        _band->setFixedHeight(bandHeight);
    }
    const QRectF local = dialogCardRect(input, contentHeight + bandHeight);
    // The card stands where the window puts it, wherever this frame itself sits.
    const QPoint origin = isWindow() ? QPoint() : mapFrom(window(), QPoint(0, 0));
    _cardRect = local.translated(origin);
    // Rounds outwards to whole pixels, so 10.4 to 110.4 becomes 10 to 111 and no measured height
    // is lost. _cardRect keeps the fractions for the shadow.
    _card->setGeometry(_cardRect.toAlignedRect());
    // The shadow is painted by this frame, not by the card, so moving the card alone would not
    // redraw it.
    update();
}

void LDialog::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const LDialogFrameMode mode = dialogFrameMode(frameInput());
    // The parts are built again only for a new mode. Within the same mode they stay as they are,
    // and with them the scroll position.
    if (!_built || mode != _mode) {
        _mode = mode;
        rebuild();
    }
    placeCard();
}

bool LDialog::event(QEvent *event)
{
    if (event->type() == QEvent::LayoutRequest && _built) {
        placeCard();
    }
    // Covers a frame that is shown before a resize has built it.
    if (event->type() == QEvent::Show && !_built) {
        _mode = dialogFrameMode(frameInput());
        rebuild();
        placeCard();
    }
    return QWidget::event(event);
}

bool LDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _content && event->type() == QEvent::LayoutRequest && _built) {
        // Queued, so that the content deals with its own request before it is measured. The call
        // reads _content when it runs, and having this dialog as its context it is dropped if the
        // dialog is gone by then.
        QMetaObject::invokeMethod(
            this, [this] { placeCard(); }, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

// Paints the shadow alone; the card is a child and draws itself on top. On a phone the lower
// radius is 0, matching the square lower corners of the sheet.
void LDialog::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const qreal bottom = _mode.phone ? 0 : LRadius::dialog;
    const qreal top = _mode.phone ? LRadius::sheet : LRadius::dialog;
    paintShadow(painter, _cardRect, top, bottom,
                {withOpacity(LPalette::ink, LPalette::dialogShadowOpacity), 20, 60});
}

LDialogActions::LDialogActions(const QList<QWidget *> &actions, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("dialog-actions"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    for (QWidget *action : actions) {
        action->setMinimumWidth(96);
        action->setMaximumWidth(260);
        // Undoes the hiding done by parkGivenControls().
        action->show();
        row->addWidget(action);
    }
    // Keeps the row no wider than its buttons ask for. buildActionBand() replaces this policy when
    // a note stands beside them.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

LRoute *showLDialog(QWidget *context, const LDialogBuilder &builder,
                    std::function<void(const QVariant &)> onClosed, bool barrierDismissible)
{
    // The callback still runs, before this function returns, so a caller waiting for an answer
    // gets one.
    if (context == nullptr) {
        if (onClosed) {
            onClosed(QVariant());
        }
        return nullptr;
    }
    LOverlay *overlay = LOverlay::install(context->window());
    // Borrows builder and barrierDismissible by reference, so it is good only for the length of
    // this call.
    LRoute *route = overlay->push(
        [&](LRoute &target) -> QWidget * {
            QWidget *content = builder(target);
            // Barrier taps do nothing then, but Esc must still close the dialog.
            return barrierDismissible ? content : new LEscapeCloses(content);
        },
        withOpacity(LPalette::ink, LPalette::barrierOpacity), barrierDismissible);
    if (onClosed) {
        // With the route as context as well as sender, the callback goes away together with the
        // route.
        QObject::connect(route, &LRoute::closed, route, std::move(onClosed));
    }
    return route;
}

QCoro::Task<QVariant> showLDialogAsync(QWidget *context, LDialogBuilder builder, bool barrierDismissible)
{
    // The answer travels through a future, not through a wait on the route's own signal: the route
    // deletes itself as it closes, and a resumption queued on it would be dropped with it whenever
    // the deletion ran first, leaving the caller waiting for ever.
    auto answer = std::make_shared<QPromise<QVariant>>();
    QFuture<QVariant> closed = answer->future();
    answer->start();
    showLDialog(
        context, builder,
        [answer](const QVariant &result) {
            // The result goes in before finish(), as the waiting side reads it once the future has
            // finished.
            answer->addResult(result);
            answer->finish();
        },
        barrierDismissible);
    const QVariant result = co_await closed;
    co_return result;
}

LRoute *showLConfirm(QWidget *context, const LConfirmSpec &spec, std::function<void(bool)> onAnswer)
{
    const auto builder = [spec](LRoute &route) -> QWidget * {
        // A button can outlive its route for a moment, so each press checks this guarded pointer
        // before closing.
        QPointer<LRoute> target(&route);
        auto *cancel =
            new LSecondaryButton({.key = spec.cancelKey, .label = spec.cancelLabel, .onPressed = [target] {
                                      if (target) {
                                          target->close(false);
                                      }
                                  }});
        LFocusHold::markLeaving(cancel);
        if (spec.tone == LTone::red) {
            LFocusHold::markSafeAnswer(cancel);
        }
        auto *confirm = new LPrimaryButton({.key = spec.confirmKey,
                                            .label = spec.confirmLabel,
                                            .onPressed =
                                                [target] {
                                                    if (target) {
                                                        target->close(true);
                                                    }
                                                },
                                            .tone = LButtonTone::blue});
        LDialogSpec dialog;
        dialog.key = spec.key;
        dialog.title = spec.title;
        dialog.subtitle = spec.message;
        dialog.icon = spec.icon.isEmpty() ? LIcons::warning() : spec.icon;
        dialog.tone = spec.tone;
        // Given as plain actions rather than as a confirm footer, so no confirm keys are set up
        // for this question.
        dialog.actions = {cancel, confirm};
        dialog.maxWidth = 480;
        dialog.scrollable = true;
        return new LDialog(std::move(dialog));
    };
    return showLDialog(
        context, builder,
        [onAnswer = std::move(onAnswer)](const QVariant &result) {
            if (onAnswer) {
                // Confirm closes with true and cancel with false. Esc and the barrier leave an
                // invalid result, which also becomes false.
                onAnswer(result.isValid() && result.toBool());
            }
        },
        true);
}

// A null context answers false: showLDialog() reports an invalid result at once, and
// showLConfirm() turns that into false.
QCoro::Task<bool> showLConfirmAsync(QWidget *context, LConfirmSpec spec)
{
    // Through a future for the reason given at showLDialogAsync.
    auto answer = std::make_shared<QPromise<bool>>();
    QFuture<bool> closed = answer->future();
    answer->start();
    showLConfirm(context, spec, [answer](bool confirmed) {
        answer->addResult(confirmed);
        answer->finish();
    });
    const bool confirmed = co_await closed;
    co_return confirmed;
}

QCoro::Task<bool> askReplaceFile(QPointer<QWidget> context, QString path, QString key)
{
    // False means that the file is to be left alone. Nothing suspends between this check and the
    // use of context.data() below, so the widget is still there when the question opens.
    if (!context) {
        co_return false;
    }
    LConfirmSpec spec;
    spec.key = key;
    spec.title = QStringLiteral("¿Reemplazar el archivo?");
    spec.message = QStringLiteral("Ya existe %1. Si sigues, se reemplaza.").arg(path);
    spec.confirmLabel = QStringLiteral("Reemplazar");
    // A key of "export" gives "export-confirm" and "export-cancel".
    spec.confirmKey = key + QStringLiteral("-confirm");
    spec.cancelKey = key + QStringLiteral("-cancel");
    co_return co_await showLConfirmAsync(context.data(), spec);
}
