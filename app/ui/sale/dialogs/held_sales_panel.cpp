/*
 * Shows the held tickets as a list from which the cashier resumes one or discards one, by key or
 * by mouse. show() opens the dialog and waits for its result; the panel object hangs off the
 * route, so it goes when the route does. Keys pass through _logic, which owns the ticket list and
 * the selected index, while taps and buttons call the same resume() and askToDiscard() with a
 * tile's position. Tiles are never updated in place: after a change of list or selection, redraw()
 * rebuilds them from _logic. Resuming closes the route with the ticket's id, whereas a confirmed
 * discard changes the repository and leaves the panel open.
 */
#include "ui/sale/dialogs/held_sales_panel.h"

#include "data/held_sales/held_sales_repository.h"
#include "domain/base/clock.h"
#include "l10n/money_format.h"
#include "services/detached_task.h"
#include "ui/design/buttons/l_buttons.h"
#include "ui/design/buttons/l_pill.h"
#include "ui/design/overlay/l_dialog.h"
#include "ui/design/overlay/l_dialog_boxes.h"
#include "ui/design/overlay/l_dialog_keys.h"
#include "ui/design/overlay/l_overlay.h"
#include "ui/design/tokens/l_icons.h"
#include "ui/design/tokens/l_key_hint.h"
#include "ui/design/tokens/l_text_label.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// One held ticket: selected ones in a blue outline on light blue, the rest grey on white.
class HeldTile final : public QWidget
{
public:
    HeldTile(bool selected, std::function<void()> onTap)
        : _selected(selected)
        , _onTap(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal width = _selected ? 2 : 1;
        painter.setPen(QPen(QColor::fromRgba(_selected ? LPalette::accent : LPalette::line), width));
        painter.setBrush(QColor::fromRgba(_selected ? LPalette::accentFill : LPalette::surface));
        // A pen is centred on its outline, so the rectangle is inset by half the pen width to keep
        // the stroke inside the widget. For a selected tile the width is 2 and the inset 1;
        // otherwise they are 1 and 0.5.
        painter.drawRoundedRect(QRectF(rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2), 10,
                                10);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Qt delivers the release to the widget where the press began, so the position check lets
        // the user back out by dragging off the tile before letting go.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
            _onTap();
        }
    }

private:
    bool _selected;
    std::function<void()> _onTap;
};

} // namespace

HeldSalesCountBadge::HeldSalesCountBadge(int count, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    setCount(count);
}

// Builds a fresh pill for each count instead of editing the old one. Deleting the old pill also
// takes it out of the layout, and _pill is reset to null so that a later call with no pill to show
// does not delete it twice.
void HeldSalesCountBadge::setCount(int count)
{
    delete _pill;
    _pill = nullptr;
    const std::optional<QString> text = heldCountText(count);
    setVisible(text.has_value());
    if (text) {
        _pill = new LPill(*text, LTone::amber);
        _pill->setObjectName(QStringLiteral("held-count-badge"));
        layout()->addWidget(_pill);
    }
}

// The store, currencies and clock are kept by reference in the panel, so the caller must keep them
// alive until the dialog has closed. An invalid result means the route closed without a choice; a
// valid one holds the ticket's id.
QCoro::Task<std::optional<QString>> HeldSalesPanel::show(QWidget *context, HeldSalesRepository &store,
                                                         bool cartHasLines, const CurrencyCatalog &currencies,
                                                         const Clock &clock)
{
    LDialogBuilder builder = [&](LRoute &route) -> QWidget * {
        auto *panel = new HeldSalesPanel(store, cartHasLines, currencies, clock, route);
        return panel->build();
    };
    QCoro::Task<QVariant> shown = showLDialogAsync(context, std::move(builder));
    const QVariant result = co_await std::move(shown);
    if (!result.isValid()) {
        co_return std::nullopt;
    }
    co_return result.toString();
}

// Parenting to the route ties the panel's lifetime to it. The ticket list is read from the store
// once here and again only after a discard, so changes made elsewhere meanwhile do not appear.
HeldSalesPanel::HeldSalesPanel(HeldSalesRepository &store, bool cartHasLines,
                               const CurrencyCatalog &currencies, const Clock &clock, LRoute &route)
    : QObject(&route)
    , _store(store)
    , _cartHasLines(cartHasLines)
    , _currencies(currencies)
    , _clock(clock)
    , _route(&route)
    , _logic(store.list())
{
}

QWidget *HeldSalesPanel::build()
{
    _list = new QWidget;
    _list->setObjectName(QStringLiteral("held-sales-list"));
    _list->setFocusPolicy(Qt::StrongFocus);
    _rows = new QVBoxLayout(_list);
    _rows->setContentsMargins(0, 0, 0, 0);
    _rows->setSpacing(8);
    _badge = new HeldSalesCountBadge(static_cast<int>(_logic.held().size()));
    auto *dialog = new LDialog(
        {.key = QStringLiteral("held-sales-panel"),
         .title = QStringLiteral("Ventas en espera"),
         .icon = LIcons::pause(),
         .tone = LTone::blue,
         .headerExtra = _badge,
         .body = {_list},
         .footerNote = QStringLiteral("↑ ↓ elegir · Enter retomar · Supr descartar · Esc salir")});
    // Turns the step returned by press() into an action. Escape must be turned down before
    // anything else, or the overlay would not get to close the layer.
    new LDialogKeys(*dialog, [this](int key, Qt::KeyboardModifiers modifiers) {
        if (key == Qt::Key_Escape) {
            return false; // the overlay closes the topmost layer
        }
        // The selection is compared before and after so that a key which moves nothing, such as
        // Down on the last ticket, does not rebuild the list.
        const int before = _logic.selected();
        const HeldPanelStep step = _logic.press(key, modifiers.testFlag(Qt::KeypadModifier));
        if (step.resume) {
            resume(step.resume);
        } else if (step.discard) {
            askToDiscard(*step.discard);
        } else if (before != _logic.selected()) {
            redraw();
        }
        // Tab is reported as not handled so that focus can still move on to other controls; the
        // remaining keys are swallowed here, even those that did nothing.
        return key != Qt::Key_Tab;
    });
    // The first fill needs both _rows and _badge, so it comes after the dialog's parts have been
    // created.
    redraw();
    _list->setFocus(Qt::OtherFocusReason);
    return dialog;
}

void HeldSalesPanel::redraw()
{
    // takeAt() hands over the layout item but not its widget, so both have to be deleted; dropping
    // only the item would leave the old tile on screen.
    while (QLayoutItem *item = _rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    _badge->setCount(static_cast<int>(_logic.held().size()));
    const auto &held = _logic.held();
    if (held.empty()) {
        auto *empty =
            new LTextLabel(QStringLiteral("No hay ventas en espera."),
                           {.size = 14, .weight = 500, .colour = QColor::fromRgba(LPalette::muted)});
        empty->setObjectName(QStringLiteral("held-sales-empty"));
        empty->setAlignment(Qt::AlignCenter);
        _rows->addWidget(empty);
        return;
    }
    // The warning that the current ticket will be parked appears only when the cart has lines and
    // there is a ticket to swap it with, since the empty list has already returned.
    if (_cartHasLines) {
        auto *note =
            new LNote(QStringLiteral("El ticket en curso se deja en espera al retomar otro."), LTone::amber);
        note->setObjectName(QStringLiteral("held-sales-swap-note"));
        _rows->addWidget(note);
    }
    for (int position = 0; position < static_cast<int>(held.size()); ++position) {
        _rows->addWidget(tileFor(position));
    }
}

// The callbacks capture the position, not the ticket's id. This holds because the list changes
// only in discard(), which rebuilds every tile straight after; a reload without a redraw would
// leave tiles pointing at the wrong tickets.
QWidget *HeldSalesPanel::tileFor(int position)
{
    const HeldSale &sale = _logic.held()[static_cast<size_t>(position)];
    auto *tile =
        new HeldTile(position == _logic.selected(), [this, position] { resume(_logic.choose(position)); });
    tile->setObjectName(QStringLiteral("held-sale-") + QString::number(position));
    auto *row = new QHBoxLayout(tile);
    row->setContentsMargins(12, 10, 8, 10);
    row->setSpacing(10);
    // Only the first nine tickets get a key hint, matching the digits 1 to 9 that press() accepts.
    // Position 0 shows "1"; the tenth ticket and later ones need the arrows or the mouse.
    if (position < 9) {
        row->addWidget(new LKeyHint(QString::number(position + 1)));
    }
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *label =
        new LTextLabel(sale.label, {.size = 15, .weight = 700, .colour = QColor::fromRgba(LPalette::ink)});
    label->setObjectName(QStringLiteral("held-sale-label-") + QString::number(position));
    texts->addWidget(label);
    QStringList details{articlesText(static_cast<qsizetype>(sale.lines.size())),
                        heldAgo(sale.heldAt, _clock.now())};
    if (sale.note) {
        details.append(*sale.note);
    }
    auto *detail = new LTextLabel(details.join(QStringLiteral(" · ")),
                                  {.size = 13, .weight = 500, .colour = QColor::fromRgba(LPalette::muted)});
    detail->setObjectName(QStringLiteral("held-sale-detail-") + QString::number(position));
    texts->addWidget(detail);
    row->addLayout(texts, 1);
    row->addWidget(new LTextLabel(formatMoney(sale.total, _currencies),
                                  {.size = 16, .weight = 800, .colour = QColor::fromRgba(LPalette::ink)}));
    row->addWidget(new LIconButton({.key = QStringLiteral("held-sale-discard-") + QString::number(position),
                                    .icon = LIconRef{.markup = LIcons::close()},
                                    .onPressed = [this, position] { askToDiscard(position); },
                                    .tooltip = QStringLiteral("Descartar"),
                                    .size = 36}));
    return tile;
}

// A missing id comes from a position outside the list and is ignored. The closed check keeps a
// second tap or key press from closing the same route again.
void HeldSalesPanel::resume(const std::optional<QString> &id)
{
    if (id && _route && !_route->isClosed()) {
        _route->close(*id);
    }
}

void HeldSalesPanel::askToDiscard(int position)
{
    if (position < 0 || position >= static_cast<int>(_logic.held().size())) {
        return;
    }
    // The ticket is passed by value, so the coroutine keeps its own copy for the question and the
    // id even if the list is reloaded while the confirmation is open.
    runDetached(discard(_logic.held()[static_cast<size_t>(position)]), QStringLiteral("held-sale-discard"));
}

QCoro::Task<> HeldSalesPanel::discard(HeldSale sale)
{
    // The panel can be destroyed while the confirmation is awaited. This guard lives in the
    // coroutine frame, not in the panel, so it can be tested afterwards before any member is
    // touched.
    QPointer<HeldSalesPanel> alive{this};
    LConfirmSpec spec{.title = QStringLiteral("¿Descartar «") + sale.label + QStringLiteral("»?"),
                      .message = QStringLiteral("Se tira el ticket de ")
                                 + formatMoneyCode(sale.total, _currencies)
                                 + QStringLiteral(". No se puede deshacer."),
                      .confirmLabel = QStringLiteral("Descartar"),
                      .cancelLabel = QStringLiteral("No"),
                      .cancelKey = QStringLiteral("held-sale-discard-confirm-no"),
                      .confirmKey = QStringLiteral("held-sale-discard-confirm-yes"),
                      .icon = LIcons::warning(),
                      .key = QStringLiteral("held-sale-discard-confirm"),
                      .tone = LTone::red};
    QCoro::Task<bool> asking = showLConfirmAsync(_route, std::move(spec));
    const bool confirmed = co_await std::move(asking);
    // A discard confirmed after the panel closed is not carried out.
    if (!confirmed || !alive || !_route || _route->isClosed()) {
        co_return;
    }
    // The order matters: the store drops the ticket, the logic takes the new list and corrects its
    // selection, and only then are tiles and badge rebuilt. With three tickets and the last
    // selected (index 2), discarding it leaves two and moves the selection to index 1.
    _store.discard(sale.id);
    _logic.reload(_store.list());
    redraw();
}
