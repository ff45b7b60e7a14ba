/*
 * Draws the sales suggestions page and carries out what the person decides on it. Data is read
 * through the injected actions and stores, and rebuild turns it into a fresh widget tree: header
 * with filters, figures, paged cards and, when wide, the autonomy panel. Card callbacks change the
 * logic or call the actions and then rebuild, so the widgets hold no state that must be kept in
 * step. The first build waits for the show event, and later ones replace the old page. Switching
 * autonomy and counting stock run as coroutines that check the screen still exists after waiting.
 */
#include "ui/intelligence/intelligence_screen.h"

#include "data/catalog/catalog_sqlite.h"
#include "data/intelligence/sales_intelligence_store.h"
#include "data/stock/stock_sqlite.h"
#include "domain/base/clock.h"
#include "domain/base/user_error.h"
#include "domain/cash/currency_catalog.h"
#include "l10n/money_format.h"
#include "services/detached_task.h"
#include "ui/design/frames/l_scroll_area.h"
#include "ui/design/overlay/l_toast.h"
#include "ui/design/signal/l_signal_controls.h"
#include "ui/design/signal/l_signal_figures.h"
#include "ui/design/signal/l_signal_marks.h"
#include "ui/design/signal/l_signal_module.h"
#include "ui/design/signal/l_signal_pager.h"
#include "ui/design/tokens/l_focus_keep.h"
#include "ui/design/tokens/l_text_label.h"
#include "ui/intelligence/si_card.h"

#include <QHBoxLayout>
#include <QLoggingCategory>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(intelligenceScreenLog, "lumaro.intelligence.screen")

namespace {

// Shared by the two ways switchAutonomy can fail: the change was not accepted, or an error came
// out around it.
const QString &siFailedSwitch()
{
    static const QString text =
        QStringLiteral("No se pudo cambiar. Revisa la conexión a internet e intenta de nuevo.");
    return text;
}

// What the person reads of an error out of the actions: its own message when it has one.
QString siFailureText(const std::exception &error, const QString &fallback)
{
    // An error written for the person is shown as it is and not logged. Any other goes to the log
    // with its technical text, and the person reads the fallback.
    if (const auto *user = dynamic_cast<const UserError *>(&error)) {
        return user->userMessage();
    }
    qCWarning(intelligenceScreenLog) << fallback << error.what();
    return fallback;
}

LTextStyle siScreenText(qreal size, int weight, QRgb colour)
{
    return LTextStyle{.size = size, .weight = weight, .colour = QColor::fromRgba(colour)};
}

QWidget *siKpi(const QString &key, const QString &label, QWidget *figure, const QString &caption)
{
    auto *card = new SKpi(SKpiSpec{.label = label, .figure = figure, .caption = caption});
    card->setObjectName(key);
    return card;
}

} // namespace

// The permission is read from _inputs because the parameter has already been moved from. Members
// are initialised in the order the class declares them, so _inputs must stay declared before
// _logic.
IntelligenceScreen::IntelligenceScreen(IntelligenceScreenInputs inputs, QWidget *parent)
    : QWidget(parent)
    , _inputs(std::move(inputs))
    , _logic(_inputs.canManage)
    , _frame(new QVBoxLayout(this))
{
    Q_ASSERT_X(_inputs.actions, "IntelligenceScreen", "the screen needs its suggestion actions");
    setObjectName(QStringLiteral("intelligence-screen"));
    _frame->setContentsMargins(0, 0, 0, 0);
    // The page is built when it first shows, at the width its place gives it: built now, at a
    // guessed width, it would be built again at its first layout, and the cards would flicker.
}

IntelligenceScreen::~IntelligenceScreen() = default;

QDateTime IntelligenceScreen::localNow() const
{
    return _inputs.clock.now().toDateTime().toLocalTime();
}

// Returns a reference into the list _pending holds, so it is good until a later call replaces
// _pending. The new list is taken over after its sales were read; before any successful read the
// caller gets the static empty list.
const SiSuggestionList &IntelligenceScreen::pending()
{
    static const SiSuggestionList none;
    try {
        std::shared_ptr<const SiSuggestionList> list = _inputs.actions->pendingCached(localNow());
        readSales(list);
        _pending = std::move(list);
    } catch (const std::exception &error) {
        // The list stays what it was; the screen still opens and says why it could not read more.
        toast(siFailureText(error, QStringLiteral("No se pudieron leer las sugerencias.")), LTone::red);
    }
    return _pending ? *_pending : none;
}

// Compares the pointers, not the contents: the same shared list means nothing was gathered since.
// Keeping it in _salesOf also keeps the old list alive, so a new one cannot turn up at the same
// address and pass for it.
void IntelligenceScreen::readSales(const std::shared_ptr<const SiSuggestionList> &list)
{
    // The two weeks of sales are read again exactly when the pending list was gathered again.
    if (list == _salesOf) {
        return;
    }
    _salesOf = list;
    _sales = _inputs.intelligence.dailySales(_inputs.clock.now());
}

// Goes through pending(), so asking for the count can gather the list, read sales and show an
// error toast.
int IntelligenceScreen::pendingCount()
{
    return int(pending().size());
}

void IntelligenceScreen::refresh()
{
    // Not shown yet: the first show reads the list anyway.
    if (_content) {
        rebuild();
    }
}

int IntelligenceScreen::layoutWidth() const
{
    return width() > 0 && isVisible() ? width() : window()->width();
}

// Joins the breaks of siWidthOf (500 and 900) with the 1100 of siCardHeight, so a page is rebuilt
// when either would answer differently. Going from 950 to 1050 stays in band 2; going from 1050 to
// 1150 moves to band 3. A new break in those functions needs one here too.
int IntelligenceScreen::widthBand(int width)
{
    return width <= 500 ? 0 : (width <= 900 ? 1 : (width <= 1100 ? 2 : 3));
}

// The one place that replaces the page. It reads the pending list once and hands the same list to
// the header, the figures and the cards, so their numbers agree.
void IntelligenceScreen::rebuild()
{
    const SiSuggestionList &list = pending();
    const int width = layoutWidth();
    // Kept so that showEvent and resizeEvent can tell whether the band has changed since this
    // build.
    _builtWidth = width;
    // The control the owner was on, by name or by place: after an approval its card is gone and
    // the focus goes to the next card's control in the same place.
    const LFocusKeep keep(this);
    auto *body = new QWidget;
    // The local variable hides the method of the same name, hence the explicit this.
    QWidget *cards = this->list(list);
    // Wide pages put the figures and the autonomy panel in a scrolling column of fixed width
    // beside the cards. In the other bands the figures go in a row above the cards and the
    // autonomy panel is not drawn.
    if (siWidthOf(width) == SiWidth::wide) {
        auto *row = new QHBoxLayout(body);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(12);
        row->addWidget(cards, 1);
        auto *side = new LScrollArea;
        side->setObjectName(QStringLiteral("si-lateral"));
        side->setFrameShape(QFrame::NoFrame);
        side->setWidgetResizable(true);
        side->setFixedWidth(230);
        side->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        side->viewport()->setAutoFillBackground(false);
        auto *column = new QWidget;
        column->setAutoFillBackground(false);
        auto *stack = new QVBoxLayout(column);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(8);
        stack->addWidget(kpis(list, false));
        stack->addWidget(autonomyPanel());
        stack->addStretch(1);
        side->setWidget(column);
        row->addWidget(side);
    } else {
        auto *column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        column->addWidget(kpis(list, true));
        column->addWidget(cards, 1);
    }
    auto *content = new SModule(SModuleSpec{.header = header(list), .body = body});
    if (_content) {
        // The control that asked for this redraw may still be on the stack below us.
        _frame->removeWidget(_content);
        // The deletion waits for the event loop, so the old page is taken out of the layout and
        // hidden first; otherwise it would stay on view beside the new one until then.
        _content->hide();
        _content->deleteLater();
    }
    _content = content;
    _frame->addWidget(content);
    // Shown now, not on the next turn of the event loop: a frame painted in between would show the
    // page empty, and a hidden control takes no focus (the arrows on the filters would reach nothing
    // after their first press).
    if (isVisible()) {
        content->show();
    }
    // Comes last because the controls that may take the focus have to be in place by now; keep was
    // made while the old page was still there.
    keep.restore();
}

// The number to decide, the impact and the filter counts cover the whole pending list, whatever
// filter is chosen. Decisions already made in this visit are not part of them.
SHeader *IntelligenceScreen::header(const SiSuggestionList &list)
{
    qint64 impact = 0;
    for (const SiSuggestion &suggestion : list) {
        impact += suggestion.insight.impact;
    }
    auto *summary = new QWidget;
    summary->setObjectName(QStringLiteral("si-resumen"));
    auto *line = new QHBoxLayout(summary);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(0);
    const LTextStyle muted = siScreenText(13, 500, LPalette::muted);
    line->addWidget(new LTextLabel(QString::number(list.size()) + QStringLiteral(" por decidir · "), muted));
    line->addWidget(new SMoney(SMoneySpec{.amount = impact,
                                          .primary = _inputs.currencies.primary(),
                                          .size = 13,
                                          .weight = 700,
                                          .colour = QColor::fromRgba(LPalette::secondaryText)}));
    line->addWidget(new LTextLabel(QStringLiteral(" de impacto estimado"), muted));
    line->addStretch(1);
    QList<SSegOption> options;
    for (const SiShowOption &option : siShowOptions()) {
        options.push_back(SSegOption{.value = int(option.show),
                                     .label = option.label,
                                     .count = QString::number(_logic.countFor(option.show, list)),
                                     .key = option.key});
    }
    // The control's value is the enum's integer, so it is cast back here. The rebuild replaces the
    // header, and with it the very control whose callback is running.
    auto *filter = new SSeg(options, int(_logic.show()), [this](const QVariant &value) {
        _logic.setShow(SiShow(value.toInt()));
        rebuild();
    });
    filter->setObjectName(QStringLiteral("si-mostrar"));
    return new SHeader(SHeaderSpec{.title = QStringLiteral("Sales Intelligence"),
                                   .bolt = new SBolt(18, QColor::fromRgba(LPalette::accent)),
                                   .summary = summary,
                                   .controls = {filter}});
}

// Figures that cannot be read keep their starting values and the cards are drawn all the same,
// with a toast to tell why. The row flag chooses between cards side by side and cards stacked.
QWidget *IntelligenceScreen::kpis(const SiSuggestionList &list, bool row)
{
    const QDateTime now = localNow();
    qint64 recovered = 0;
    SiDecisionCounts counts;
    try {
        recovered = _inputs.actions->recoveredThisMonth(now);
        counts = _inputs.actions->followed(now);
    } catch (const std::exception &error) {
        toast(siFailureText(error, QStringLiteral("No se pudieron leer las cifras.")), LTone::red);
    }
    const qreal figure = SKpi::figureForWidth(layoutWidth());
    auto *money = new SMoney(SMoneySpec{
        .amount = recovered, .primary = _inputs.currencies.primary(), .size = figure, .weight = 800});
    money->setObjectName(QStringLiteral("si-impacto"));
    const LTextStyle figureStyle{.size = figure, .weight = 800};
    std::vector<QWidget *> cards{
        siKpi(QStringLiteral("si-recuperado"), QStringLiteral("Recuperado este mes"), money,
              QStringLiteral("Con recomendaciones")),
        siKpi(QStringLiteral("si-te-hizo-caso"), QStringLiteral("Te hizo caso"),
              new LTextLabel(QString::number(counts.approved) + QStringLiteral(" de ")
                                 + QString::number(counts.decided),
                             figureStyle),
              QString::number(counts.dismissed) + QStringLiteral(" descartadas"))};
    // A phone is left with two cards to share the row; the mean certainty is shown from 501 pixels
    // up.
    if (siWidthOf(layoutWidth()) != SiWidth::phone) {
        cards.push_back(siKpi(QStringLiteral("si-certeza"), QStringLiteral("Certeza media"),
                              new LTextLabel(siMeanCertaintyText(list), figureStyle),
                              QStringLiteral("De lo que está por decidir")));
    }
    auto *box = new QWidget;
    // The two layout types do not convert to each other, so one side is cast to their common base
    // to give the conditional a type.
    QBoxLayout *layout = row ? static_cast<QBoxLayout *>(new QHBoxLayout(box)) : new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    for (QWidget *card : cards) {
        layout->addWidget(card, 1);
    }
    return box;
}

// The switch is drawn from the policy read here, not from the last press, so a rebuild after a
// refused change puts it back to the recorded state. If the settings cannot be read, the panel
// shows a default SiPolicy and the error goes to the log without a toast.
QWidget *IntelligenceScreen::autonomyPanel()
{
    SiPolicy policy;
    try {
        policy = _inputs.intelligence.access().policy;
    } catch (const std::exception &error) {
        qCWarning(intelligenceScreenLog) << "access settings unreadable" << error.what();
    }
    const bool autonomous = siAutonomous(policy);
    auto *inside = new QWidget;
    auto *column = new QVBoxLayout(inside);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(
        new LTextLabel(QStringLiteral("Manejo autónomo"), siScreenText(14, 700, LPalette::ink)));
    auto *text =
        new LTextLabel(siAutonomyPanelText(autonomous, policy), siScreenText(12.5, 400, LPalette::muted));
    text->setObjectName(QStringLiteral("si-autonomo-texto"));
    column->addWidget(text);
    auto *row = new QHBoxLayout;
    row->addWidget(new LTextLabel(QStringLiteral("Aprobar automático"), siScreenText(13, 600, LPalette::ink)),
                   1);
    // Needs the permission, a handler for the change and no change under way. When one is missing
    // the switch is given an empty callback.
    const bool enabled = _logic.canManage() && _inputs.onAutonomy && !_switching;
    auto *toggle =
        new SSwitch(autonomous, enabled ? std::function<void(bool)>([this](bool on) { setAutonomy(on); })
                                        : std::function<void(bool)>());
    toggle->setObjectName(QStringLiteral("si-autonomo"));
    row->addWidget(toggle);
    column->addLayout(row);
    // Explains a lack of permission; a switch that is off limits because a change is running gets
    // no such note.
    if (!_logic.canManage()) {
        column->addWidget(new LTextLabel(QStringLiteral("Sólo un administrador lo cambia."),
                                         siScreenText(12, 500, LPalette::muted)));
    }
    auto *panel = new SSheet(inside, QMarginsF(14, 12, 14, 12));
    panel->setObjectName(QStringLiteral("si-autoaprobacion"));
    return panel;
}

// The paged list calls these functions after this method has returned, so they own copies of the
// items and a share of the pending list. Height and builder read the same items at the same width,
// which keeps the estimate and the row of an index about the same thing.
QWidget *IntelligenceScreen::list(const SiSuggestionList &list)
{
    const std::vector<SiListItem> items = _logic.visible(list);
    const int width = layoutWidth();
    SPagedListSpec spec;
    spec.count = int(items.size());
    spec.heightOf = [this, items, held = _pending, width](int index) -> qreal {
        const SiListItem &item = items[std::size_t(index)];
        return item.done ? siDoneHeight(width) : siCardHeight(width, _logic.isOpen((*held)[item.index]));
    };
    // The pending list is the memo's own: held here so the builder outlives a new gathering.
    spec.itemBuilder = [this, items, held = _pending, width](int index) -> QWidget * {
        const SiListItem &item = items[std::size_t(index)];
        if (!item.done) {
            return card((*held)[item.index]);
        }
        // Done rows are looked up in the logic when the row is built, not copied. That is why each
        // change to them here is followed by a rebuild, which makes fresh indexes.
        const SiDone &done = _logic.done()[item.index];
        // A dismissed suggestion can be brought back at any time during the visit; an approved one
        // when the actions still allow it. Without that the row gets no undo callback.
        const bool undoable = !done.approved || _inputs.actions->canUndo(done.suggestion);
        std::function<void()> onUndo;
        if (undoable) {
            // Carries the key, not the index, because later decisions move the rows.
            onUndo = [this, key = done.suggestion.key] { undo(key); };
        }
        return new SiDoneRow(done, width, std::move(onUndo));
    };
    // Without a list ever read, held is null and the functions above must not look into it, so the
    // count drops to zero.
    if (!_pending) {
        spec.count = 0;
    }
    spec.empty = [] {
        auto *empty = new LTextLabel(QStringLiteral("Sin decisiones en esta vista."),
                                     siScreenText(13, 500, LPalette::muted));
        empty->setObjectName(QStringLiteral("si-vacio"));
        empty->setAlignment(Qt::AlignCenter);
        return empty;
    };
    auto *paged = new SPagedList(spec);
    paged->setObjectName(QStringLiteral("si-lista"));
    return new SSheet(paged, QMarginsF(0, 0, 0, 0));
}

// An empty id or a product no longer in the catalogue gives the default view, with exists left
// unset and no stock lookups. Read errors pass to the caller, and card catches them.
SiProductView IntelligenceScreen::productView(const QString &productId) const
{
    SiProductView view;
    if (productId.isEmpty()) {
        return view;
    }
    const std::optional<Product> product = _inputs.catalog.findById(productId);
    if (!product) {
        return view;
    }
    view.exists = true;
    view.price = product->price;
    view.unit = product->unit;
    view.stock = _inputs.stock.quantity(productId);
    view.cost = _inputs.stock.costFor(productId);
    view.lots = _inputs.stock.lotsOf(productId);
    view.stockKept = _inputs.intelligence.keepsStockOf(productId.toStdString());
    return view;
}

// Turns a suggestion into the card's spec. What the person may do is told by which callbacks are
// set, and the callbacks copy the suggestion because the rebuild they lead to can replace the list
// it came from.
QWidget *IntelligenceScreen::card(const SiSuggestion &suggestion)
{
    const QString productId = suggestion.productId();
    const SiMoneyText money = [this](qint64 cents) { return formatMoneyCode(cents, _inputs.currencies); };
    std::optional<QList<double>> sales;
    // A product without an entry passes none, which is not the same as an empty list of sales.
    if (_sales.contains(productId)) {
        sales = _sales.value(productId);
    }
    SiCardSpec spec{.suggestion = suggestion,
                    .primary = _inputs.currencies.primary(),
                    .screenWidth = layoutWidth(),
                    .approveLabel = siApproveLabel(suggestion),
                    .sales = sales,
                    .open = _logic.isOpen(suggestion)};
    // Declared outside the try because the value text below needs its unit. If the facts cannot be
    // read the card is still drawn, with whatever was filled in before the error.
    SiProductView product;
    try {
        product = productView(productId);
        spec.unit = product.unit;
        spec.whyFacts = siWhyFacts(suggestion, product, sales, localNow().date(), money);
    } catch (const std::exception &error) {
        qCWarning(intelligenceScreenLog) << "facts unreadable" << error.what();
    }
    spec.keyFacts = siKeyFacts(spec.whyFacts);
    if (const std::optional<double> value = _logic.value(suggestion)) {
        spec.valueText = siValueText(suggestion.kind, *value, money, product.unit);
    }
    // Stepping and approving need the permission and no approval running; dismissing below needs
    // the permission alone.
    if (_logic.stepsEnabled()) {
        spec.onStep = [this, suggestion](int direction) {
            _logic.step(suggestion, direction);
            rebuild();
        };
        spec.onApprove = [this, suggestion] { approve(suggestion); };
    }
    if (_logic.canManage()) {
        spec.onDismiss = [this, suggestion] { dismiss(suggestion); };
    }
    // Counting the shelf is offered for this one kind of insight. Opening the reasons, further
    // down, is open to everyone, even without the permission to manage.
    if (suggestion.insight.kind == InsightKind::phantomStock) {
        spec.onCount = [this, productId] {
            runDetached(countStock(productId), QStringLiteral("contar existencias"));
        };
    }
    spec.onToggle = [this, suggestion] {
        _logic.toggleOpen(suggestion);
        rebuild();
    };
    return new SiCard(std::move(spec));
}

void IntelligenceScreen::approve(const SiSuggestion &suggestion)
{
    if (!_logic.stepsEnabled()) {
        return;
    }
    _logic.setBusy(true);
    // Each path below fills this in: no usable values, the actions' own answer, or an error turned
    // into a failed result. That makes it valid to read after the try.
    std::optional<SiApproval> result;
    try {
        // Passes the person's edit or none, not the value shown, so siApprovalValues can tell a
        // changed figure from an untouched one. The price is read from the catalogue at this
        // moment and is none when the product is gone.
        const std::optional<double> edit = _logic.edit(suggestion);
        std::optional<qint64> currentPrice;
        if (const std::optional<Product> product = _inputs.catalog.findById(suggestion.productId())) {
            currentPrice = product->price;
        }
        const std::optional<SiApprovalValues> values = siApprovalValues(suggestion, edit, currentPrice);
        if (!values) {
            result = SiApproval{
                QStringLiteral("El producto ya no está en el catálogo: no se puede aplicar la rebaja."),
                false};
        } else {
            result = _inputs.actions->approve(
                suggestion,
                SiApproveOptions{.now = localNow(), .price = values->price, .quantity = values->quantity});
        }
    } catch (const std::exception &error) {
        result = SiApproval{siFailureText(error, QStringLiteral("No se pudo aplicar la sugerencia.")), false};
    }
    // Cleared before the rebuild, because cards drawn while busy would come without their step and
    // approve callbacks.
    _logic.setBusy(false);
    _logic.closeReasons();
    if (result->ok) {
        std::optional<QString> reference;
        // Asked for straight after the successful approval, before another action can run. The
        // done row keeps it, and siUndoReferences later hands it back as an order or a promotion.
        reference = _inputs.actions->lastReference();
        _logic.addDone(SiDone{suggestion, result->message, true, reference});
    }
    rebuild();
    toast(result->message, result->ok ? LTone::green : LTone::red);
}

// Nothing on the screen changes until the actions have accepted the dismissal; on an error the
// card and its open reasons stay as they were.
void IntelligenceScreen::dismiss(const SiSuggestion &suggestion)
{
    if (!_logic.canManage()) {
        return;
    }
    try {
        _inputs.actions->dismiss(suggestion);
    } catch (const std::exception &error) {
        toast(siFailureText(error, QStringLiteral("No se pudo descartar la sugerencia.")), LTone::red);
        return;
    }
    _logic.closeReasons();
    _logic.addDone(SiDone{suggestion, QStringLiteral("Descartada"), false, std::nullopt});
    rebuild();
}

void IntelligenceScreen::undo(const QString &key)
{
    const auto &done = _logic.done();
    const auto found = std::find_if(done.begin(), done.end(),
                                    [&key](const SiDone &row) { return row.suggestion.key == key; });
    // The row may have gone since the button was drawn; then there is nothing to undo.
    if (found == done.end()) {
        return;
    }
    const SiDone row = *found;
    const SiUndoReferences references = siUndoReferences(row);
    try {
        _inputs.actions->undo(row.suggestion, references.orderId, references.promotionId);
    } catch (const std::exception &error) {
        toast(siFailureText(error, QStringLiteral("No se pudo deshacer.")), LTone::red);
        return;
    }
    // Removed after the actions have undone the decision, so a failed undo keeps its row and can
    // be tried again.
    _logic.removeDone(key);
    rebuild();
}

void IntelligenceScreen::setAutonomy(bool on)
{
    runDetached(switchAutonomy(on), QStringLiteral("manejo autónomo"));
}

// Turning on asks for confirmation first; turning off goes straight to the change. The sequence is
// confirm, lock the switch, wait for the answer, unlock, apply the policy, redraw and tell the
// result.
QCoro::Task<> IntelligenceScreen::switchAutonomy(bool on)
{
    if (!_inputs.onAutonomy || _switching || !_logic.canManage()) {
        co_return;
    }
    // The screen can be destroyed while the coroutine waits, so members are touched after each
    // wait once this pointer has been checked.
    const QPointer<IntelligenceScreen> alive(this);
    try {
        if (on) {
            // Read just before asking, so the question states the limits in force now and not
            // those of the last draw.
            const SiPolicy policy = _inputs.intelligence.access().policy;
            LConfirmSpec spec{.title = QStringLiteral("¿Encender el manejo autónomo?"),
                              .message = siAutonomyQuestion(policy),
                              .confirmLabel = QStringLiteral("Encender"),
                              .confirmKey = QStringLiteral("si-autonomo-confirmar"),
                              .tone = LTone::blue};
            QCoro::Task<bool> asking =
                _inputs.confirm ? _inputs.confirm(spec) : showLConfirmAsync(this, std::move(spec));
            const bool confirmed = co_await std::move(asking);
            if (!confirmed || !alive) {
                co_return;
            }
        }
        // From here until the answer the panel draws the switch without a callback, and the check
        // at the top turns a second call away.
        _switching = true;
        rebuild();
        bool accepted = false;
        // An error from the handler is logged and leaves accepted false, so it ends the same way
        // as a refusal.
        try {
            QCoro::Task<bool> asking = _inputs.onAutonomy(on);
            accepted = co_await std::move(asking);
        } catch (const std::exception &error) {
            qCWarning(intelligenceScreenLog) << "autonomy switch failed" << error.what();
        }
        if (!alive) {
            co_return;
        }
        // Cleared before either rebuild below, or the switch would be drawn locked.
        _switching = false;
        if (!accepted) {
            rebuild();
            toast(siFailedSwitch(), LTone::red);
            co_return;
        }
        // Turning on applies the policy at once to what is already pending, and the rebuild after
        // it shows the result. Turning off approves nothing and reports zero.
        const int applied = on ? _inputs.actions->autoApprove(localNow()) : 0;
        rebuild();
        toast(siAutonomyDoneToast(on, applied), LTone::green);
    } catch (const std::exception &error) {
        // Catches errors from reading the policy, the confirmation and the automatic approval. The
        // screen may be gone by then, so nothing of it is touched without this check.
        if (alive) {
            _switching = false;
            rebuild();
            toast(siFailureText(error, siFailedSwitch()), LTone::red);
        }
    }
}

void IntelligenceScreen::runAutoApproval()
{
    // Only an owner or administrator lets the policy act on opening.
    if (!_logic.canManage()) {
        return;
    }
    try {
        // These approvals are not added to the done rows; the toast gives their number. With none
        // approved the page is left alone and nothing is said.
        const int approved = _inputs.actions->autoApprove(localNow());
        if (approved > 0) {
            rebuild();
            toast(siAutoApprovedToast(approved), LTone::green);
        }
    } catch (const std::exception &error) {
        toast(siFailureText(error, QStringLiteral("La autoaprobación no se completó.")), LTone::red);
    }
}

// Takes the id by value because the coroutine goes on after the caller's own string may be gone.
QCoro::Task<> IntelligenceScreen::countStock(QString productId)
{
    if (!_inputs.countStock) {
        co_return;
    }
    const QPointer<IntelligenceScreen> alive(this);
    QCoro::Task<> counting = _inputs.countStock(QPointer<QWidget>(this), std::move(productId));
    co_await std::move(counting);
    // The rebuild reads the product's stock again, so the card's facts can reflect the count.
    if (alive) {
        rebuild();
    }
}

void IntelligenceScreen::toast(const QString &message, LTone tone)
{
    if (_inputs.toast) {
        _inputs.toast(message, tone);
    } else {
        showLToast(this, message, tone);
    }
}

void IntelligenceScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A shown widget has been laid out by its place: the width is the one it will keep.
    if (!_content || widthBand(layoutWidth()) != widthBand(_builtWidth)) {
        rebuild();
    }
    if (!_autoApprovalAsked) {
        // Set before the timer fires, so hiding and showing the screen again does not queue a
        // second run. The approval is asked once for each screen object.
        _autoApprovalAsked = true;
        // After the first frame, so the screen is on view before anything is approved.
        QTimer::singleShot(0, this, [this] { runAutoApproval(); });
    }
}

// Dragging the window from 850 to 880 keeps the page and lets the layouts stretch it; going on to
// 920 crosses a break and rebuilds.
void IntelligenceScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Hidden, the width is still its place's guess; the show builds at the settled one.
    if (_content && isVisible() && widthBand(layoutWidth()) != widthBand(_builtWidth)) {
        rebuild();
    }
}
