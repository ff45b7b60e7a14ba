#include "ui/sale/screen/sale_screen.h"

#include "data/catalog/catalog_changes.h"
#include "data/events/event_log.h"
#include "data/held_sales/price_overrides.h"
#include "domain/sale/cart.h"
#include "ui/design/fields/l_text_controller.h"
#include "ui/design/overlay/l_overlay.h"
#include "ui/design/overlay/l_toast.h"
#include "ui/design/signal/l_signal_field.h"
#include "ui/design/tokens/l_focus_keep.h"
#include "ui/design/tokens/l_icons.h"
#include "ui/design/tokens/l_tokens.h"
#include "ui/sale/catalogue/catalogue_column.h"
#include "ui/sale/catalogue/catalogue_grid.h"
#include "ui/sale/rail/rail_frame.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStackedWidget>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <qcoro/qcorosignal.h>

namespace {

// Stock moved under the cards by something other than a sale from this screen, whose redraw
// checks the cards again; a sale is left out so that the sale road pays nothing for this.
bool movesTheGrid(EventType type)
{
    return type == EventType::saleRefunded || type == EventType::saleVoided
           || type == EventType::inventoryMovement || type == EventType::supplierDelivery;
}

// Posted below the repaint's own priority, so that a scan's line is on screen before the product
// pool is read again.
const QEvent::Type poolReloadEvent = static_cast<QEvent::Type>(QEvent::registerEventType());
const QEvent::Type rankingEvent = static_cast<QEvent::Type>(QEvent::registerEventType());
constexpr int afterRepaintPriority = Qt::LowEventPriority - 1;

// The one sale screen on view: other parts of the program reach it through the entry points
// below, and there is only ever one.
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): the screen's one registry
QPointer<SaleScreen> liveScreen;

QCoro::Task<> runAction(SaleAction::Run run, QWidget *context, std::optional<int> line)
{
    co_await run(context, line);
}

bool isEditableText(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (const auto *edit = qobject_cast<const QLineEdit *>(w)) {
            return !edit->isReadOnly();
        }
        if (const auto *text = qobject_cast<const QTextEdit *>(w)) {
            return !text->isReadOnly();
        }
    }
    return false;
}

SaleScreen *enclosingScreen(QWidget *context)
{
    for (QWidget *w = context; w; w = w->parentWidget()) {
        if (auto *screen = qobject_cast<SaleScreen *>(w)) {
            return screen;
        }
    }
    return nullptr;
}

QCoro::Task<QVariant> showAsPage(QWidget *context, SaleScreen::PageBuilder builder)
{
    LOverlay *overlay = context ? LOverlay::of(context) : nullptr;
    if (!overlay) {
        co_return QVariant();
    }
    LRoute *route = overlay->push([&](LRoute &) { return builder(); }, Qt::transparent, false);
    const std::optional<QVariant> result = co_await qCoro(route, &LRoute::closed);
    co_return result.value_or(QVariant());
}

} // namespace

SaleScreen::SaleScreen(SaleScreenNeeds needs, SaleScreenInputs inputs, QWidget *parent)
    : QWidget(parent)
    , _needs(std::move(needs))
    , _inputs(std::move(inputs))
    , _logic(_needs.cart, _inputs.sellingBlocked)
    , _captureText(new LTextController({}, this))
    , _sectionArea(new QStackedWidget(this))
    , _work(new QWidget)
{
    _noteAction = {.id = QStringLiteral("note"),
                   .label = QStringLiteral("Nota"),
                   .icon = LIcons::note(),
                   .activator = KeyActivator{Qt::Key_F10},
                   .keyLabel = QStringLiteral("F10"),
                   .run = [](QWidget *, std::optional<int>) -> QCoro::Task<> { co_return; }};
    setObjectName(QStringLiteral("venta-pantalla"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor::fromRgba(LPalette::page));
    setPalette(palette);
    lHoldKeysOffTheTabChain(this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _frame = new RailFrame(_sectionArea);
    layout->addWidget(_frame);
    _work->setObjectName(QStringLiteral("venta"));
    _sectionArea->addWidget(_work);

    liveScreen = this;
    qApp->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, [this] { guardScannerFocus(); });
    reloadPool();
    if (_inputs.catalogChanges) {
        connect(_inputs.catalogChanges, &CatalogChanges::changed, this, &SaleScreen::scheduleCatalogRefresh);
    }
    if (_inputs.recorded) {
        connect(_inputs.recorded, &EventLog::recorded, this, [this](const Event &event) {
            // Only the stock moved: the cards on show read theirs again, nothing else is redone.
            if (movesTheGrid(event.type()) && _catalogue) {
                _catalogue->grid()->model().recheckCards();
            }
        });
    }
    redraw();
}

SaleScreen::~SaleScreen()
{
    qApp->removeEventFilter(this);
    // The dialogs this screen still holds close as its children go, and the focus they hand back
    // must not call into a screen already half destroyed.
    disconnect(qApp, nullptr, this, nullptr);
    if (liveScreen == this) {
        liveScreen.clear();
    }
}

void SaleScreen::setActionLists(SaleActionLists lists)
{
    _inputs.railActions = std::move(lists.rail);
    _inputs.phoneBarIds = std::move(lists.phoneBarIds);
    _inputs.functionActions = std::move(lists.functions);
    _inputs.tools = std::move(lists.tools);
    _inputs.saleTools = std::move(lists.saleTools);
    _inputs.settingsAction = std::move(lists.settings);
    // The sale-tools menu belongs to the working area: it is made again with the new list.
    _widthClass = -1;
    redraw();
}

QSize SaleScreen::windowSize() const
{
    return windowSizeOf(this);
}

std::vector<SaleAction> SaleScreen::functions() const
{
    return functionActions(_inputs.functionActions, _noteAction);
}

void SaleScreen::detach(QCoro::Task<> task, const QString &what)
{
    runDetached(std::move(task), what, _inputs.errorReport);
}

bool SaleScreen::isCovered() const
{
    const LOverlay *overlay = LOverlay::of(this);
    const LRoute *top = overlay ? overlay->topmost() : nullptr;
    return top && top != LRoute::enclosing(this);
}

bool SaleScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (!watched->isWidgetType()) {
        return false;
    }
    switch (event->type()) {
    case QEvent::FocusIn: {
        // Read by the scanner guard, which runs once the focus has moved. A control that hides
        // while it has the focus hands it on with the same reason as Tab does: only a real press
        // of Tab counts.
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        _focusByTab = _tabPressed && (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason);
        return false;
    }
    case QEvent::KeyRelease:
        _tabPressed = false;
        return false;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
        _pointerDown = static_cast<QMouseEvent *>(event)->buttons() != Qt::NoButton;
        if (!_pointerDown && _refocusAfterRelease) {
            // The control under the press has had its release first: a tap still counts.
            _refocusAfterRelease = false;
            guardScannerFocus();
        }
        return false;
    case QEvent::KeyPress:
        break;
    default:
        return false;
    }
    // A key climbs from the focused control to its parents and this filter sees every step: only
    // its first receiver counts, so one press runs one operation.
    QWidget *focus = QApplication::focusWidget();
    auto *receiver = static_cast<QWidget *>(watched);
    if (focus ? receiver != focus : !receiver->isWindow()) {
        return false;
    }
    auto *key = static_cast<QKeyEvent *>(event);
    _tabPressed = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
    if (typesIntoCapture(key)) {
        // A scanner types while a control of the screen holds the keyboard's focus: the code goes
        // where codes go, and its closing Enter cannot press that control.
        focusCapture();
        QCoreApplication::sendEvent(_captureField->input(), key);
        return true;
    }
    onKey(key);
    // The focused control gets every key as well: the answer never swallows it.
    return false;
}

bool SaleScreen::typesIntoCapture(const QKeyEvent *event) const
{
    QWidget *focus = QApplication::focusWidget();
    if (!_captureField || !_captureField->isEnabled() || !focus || (focus != this && !isAncestorOf(focus))
        || isEditableText(focus) || !sellingUnguarded()) {
        return false;
    }
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
    return modifiers == Qt::NoModifier && !event->text().trimmed().isEmpty() && event->text().at(0).isPrint();
}

bool SaleScreen::sellingUnguarded() const
{
    return isVisible() && !_logic.blocked() && !sectionOpen() && !_logic.paymentMode() && !isCovered();
}

bool SaleScreen::onKey(QKeyEvent *event)
{
    if (event->isAutoRepeat() || !isVisible() || isCovered()) {
        return false;
    }
    std::vector<SaleAction> functionList = functions();
    const std::vector<SaleBinding> bindings = saleBindings({.rail = _inputs.railActions,
                                                            .functions = functionList,
                                                            .tools = _inputs.tools,
                                                            .settings = _inputs.settingsAction,
                                                            .paymentMode = _logic.paymentMode(),
                                                            .sectionOpen = sectionOpen(),
                                                            .hasSaleTools = !_inputs.saleTools.empty()});
    QWidget *focus = QApplication::focusWidget();
    const bool inCapture = _captureField && focus == _captureField->input();
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const SaleKeyPress press{
        .key = event->key(),
        .shift = modifiers.testFlag(Qt::ShiftModifier),
        .otherModifiers = (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) != 0,
        .lineSelected = _logic.validSelectedLine().has_value(),
        .textKeepsNavigation = inCapture ? !_captureText->text().isEmpty() : isEditableText(focus),
        .textKeepsArrows = !inCapture && isEditableText(focus)};
    const std::optional<SaleBinding> binding = bindingFor(bindings, press);
    if (!binding) {
        return false;
    }
    startOperation(binding->operation, binding->action);
    return true;
}

void SaleScreen::startOperation(SaleKeyOperation operation, const SaleAction *action)
{
    // Started after the key has gone its way, so a dialog the operation opens does not take the
    // same key; the action is copied since the lists it points into are rebuilt per key.
    std::optional<SaleAction> copy = action ? std::optional<SaleAction>(*action) : std::nullopt;
    QTimer::singleShot(0, this, [this, operation, copy] {
        switch (operation) {
        case SaleKeyOperation::charge:
            detach(chargeButton(), QStringLiteral("cobrar"));
            break;
        case SaleKeyOperation::escape:
            detach(escape(), QStringLiteral("escape"));
            break;
        case SaleKeyOperation::removeSelected:
            removeSelected();
            break;
        case SaleKeyOperation::selectNewerLine:
        case SaleKeyOperation::selectOlderLine:
            _logic.selectNextRow(operation == SaleKeyOperation::selectOlderLine ? 1 : -1);
            redraw();
            break;
        case SaleKeyOperation::openTools:
            toggleSaleTools();
            break;
        case SaleKeyOperation::backToSale:
            // F1 and Esc close the top page only, unless it refuses (its "refusesClose" property
            // says it holds unsaved work).
            if (!_sections.empty()
                && !(_sections.back().page && _sections.back().page->property("refusesClose").toBool())) {
                closeTopSection();
            }
            break;
        case SaleKeyOperation::runAction:
            runDetachedAction(*copy);
            break;
        }
    });
}

void SaleScreen::runDetachedAction(const SaleAction &action)
{
    detach(run(action), action.id);
}

QCoro::Task<> SaleScreen::run(SaleAction action)
{
    if (!_logic.canRun(action) || !action.run) {
        co_return;
    }
    QPointer<SaleScreen> alive{this};
    try {
        co_await runAction(action.run, _work, _logic.validSelectedLine());
    } catch (const std::exception &) {
        if (alive) {
            setNotice(QStringLiteral("No se pudo abrir %1. Intenta de nuevo.").arg(action.label),
                      NoticeTone::bad);
        }
        if (_inputs.errorReport) {
            _inputs.errorReport(action.id, std::current_exception());
        } else {
            logDetachedFailure(action.id, std::current_exception());
        }
    }
    if (!alive) {
        co_return;
    }
    redraw();
    focusCapture();
}

QCoro::Task<QVariant> SaleScreen::openSection(PageBuilder builder, std::optional<QString> id)
{
    if (sectionOpen() && id) {
        backToSale();
    }
    if (!id) {
        id = section();
    }
    QWidget *page = builder();
    auto result = std::make_shared<QVariant>();
    auto *closing = new SectionClosing(this);
    _sections.push_back({id, page, result, closing});
    _logic.setPaymentMode(false);
    _logic.setPhoneCartOpen(false);
    _sectionArea->addWidget(page);
    _sectionArea->setCurrentWidget(page);
    redraw();
    QPointer<SaleScreen> alive{this};
    const QPointer<SectionClosing> word{closing};
    co_await qCoro(closing, &SectionClosing::closed);
    // Deleted here, once heard: deleted at the close, it could go before its queued word arrived
    // (whatever flushes pending deletions runs them ahead of the queue, as every wait in a test
    // does) and this opener would wait for good.
    if (word) {
        word->deleteLater();
    }
    if (alive) {
        redraw();
    }
    co_return *result;
}

void SaleScreen::closeTopSection()
{
    if (_sections.empty()) {
        return;
    }
    OpenSection top = _sections.back();
    _sections.pop_back();
    _sectionArea->setCurrentWidget(_sections.empty() ? _work : _sections.back().page.data());
    if (_sections.empty()) {
        focusCapture();
    }
    if (top.page) {
        *top.result = top.page->property("sectionResult");
        _sectionArea->removeWidget(top.page);
        top.page->deleteLater();
        emit sectionClosed(top.page);
    }
    if (top.closing) {
        // The waiter deletes it once the queued word has reached it.
        emit top.closing->closed();
    }
}

void SaleScreen::backToSale()
{
    while (!_sections.empty()) {
        closeTopSection();
    }
}

std::optional<QString> SaleScreen::section() const
{
    if (_sections.empty()) {
        return std::nullopt;
    }
    return _sections.back().id;
}

void SaleScreen::setPaymentMode(bool on)
{
    _logic.setPaymentMode(on);
    redraw();
}

void SaleScreen::setPhoneCartOpen(bool open)
{
    _logic.setPhoneCartOpen(open);
    redraw();
}

void SaleScreen::setNotice(const QString &text, NoticeTone tone)
{
    _logic.setNotice(text, tone);
    redraw();
}

void SaleScreen::focusCapture()
{
    // A screen the shell has put away (the cashier signed out with Shift+F4 from inside one of its
    // actions) must not take the keyboard back from the sign-in page that replaced it.
    if (isHidden() && testAttribute(Qt::WA_WState_ExplicitShowHide)) {
        return;
    }
    if (_captureField && _captureField->isEnabled()) {
        _captureField->input()->setFocus(Qt::OtherFocusReason);
    }
}

void SaleScreen::guardScannerFocus()
{
    // Tab and Shift+Tab take the cashier to a control on purpose: the focus stays there, and a
    // scanner typing meanwhile still reaches the capture field (see the event filter).
    auto unguarded = [this] {
        if (!sellingUnguarded() || _focusByTab) {
            return true;
        }
        QWidget *focus = QApplication::focusWidget();
        return (_captureField && focus == _captureField->input()) || isEditableText(focus);
    };
    if (unguarded() || _refocusPending) {
        return;
    }
    _refocusPending = true;
    QTimer::singleShot(0, this, [this, unguarded] {
        _refocusPending = false;
        if (unguarded()) {
            return;
        }
        // Taking the focus from a control that is held down would cancel its press: a tap held a
        // moment is still a tap, so the focus comes back once it is released.
        if (_pointerDown) {
            _refocusAfterRelease = true;
            return;
        }
        focusCapture();
    });
}

void SaleScreen::reloadPool()
{
    if (_inputs.poolLoader) {
        _pool = _inputs.poolLoader();
    }
}

void SaleScreen::reloadPoolLater()
{
    if (_poolReloadQueued) {
        return;
    }
    _poolReloadQueued = true;
    QCoreApplication::postEvent(this, new QEvent(poolReloadEvent), afterRepaintPriority);
}

void SaleScreen::rankSuggestionsLater()
{
    if (_rankingQueued) {
        return;
    }
    _rankingQueued = true;
    QCoreApplication::postEvent(this, new QEvent(rankingEvent), afterRepaintPriority);
}

bool SaleScreen::event(QEvent *event)
{
    if (event->type() == rankingEvent) {
        _rankingQueued = false;
        try {
            if (_workRow) {
                rankSuggestions(window()->size());
            }
        } catch (...) {
            (_inputs.errorReport ? _inputs.errorReport : DetachedFailureReport(logDetachedFailure))(
                QStringLiteral("sugerencias"), std::current_exception());
        }
        return true;
    }
    if (event->type() != poolReloadEvent) {
        return QWidget::event(event);
    }
    _poolReloadQueued = false;
    try {
        if (_inputs.poolLoader) {
            std::vector<Product> pool = _inputs.poolLoader();
            // The same pool ranks and suggests the same: only a changed one is drawn again.
            if (pool != _pool) {
                _pool = std::move(pool);
                redraw();
            }
        }
    } catch (...) {
        (_inputs.errorReport ? _inputs.errorReport : DetachedFailureReport(logDetachedFailure))(
            QStringLiteral("catalogo"), std::current_exception());
    }
    return true;
}

void SaleScreen::scheduleCatalogRefresh()
{
    // A pull writes many products in a row: the cart is re-priced once, after the burst, from the
    // catalogue as it then stands.
    if (_catalogRefreshQueued) {
        return;
    }
    _catalogRefreshQueued = true;
    QTimer::singleShot(0, this, [this] {
        _catalogRefreshQueued = false;
        try {
            refreshFromCatalog();
        } catch (...) {
            (_inputs.errorReport ? _inputs.errorReport : DetachedFailureReport(logDetachedFailure))(
                QStringLiteral("catalogo"), std::current_exception());
        }
    });
}

void SaleScreen::refreshFromCatalog()
{
    if (!_logic.cart().isEmpty()) {
        // A price changed by hand outlives catalogue changes: a refreshed line would lose its record.
        const PriceOverrides &overrides = _needs.priceOverrides;
        const int changed =
            _logic.refreshPrices(_needs.lookup.function(), [&overrides](int, const SaleLine &line) {
                return overrides.priceOverrideOf(line).has_value();
            });
        if (changed >= 1) {
            redraw();
            showLToast(this,
                       changed == 1 ? QStringLiteral("Se actualizó el precio de 1 producto del carrito")
                                    : QStringLiteral("Se actualizaron %1 precios del carrito").arg(changed),
                       LTone::blue);
        }
    }
    reloadPool();
    // The grid follows price and catalogue changes: the search or the department is asked again,
    // and the idle grid is ranked again even when the pool reads the same (stock may have moved).
    if (_catalogue) {
        _catalogue->forgetShown();
        _shown.grid.reset();
        _shown.suggestionSource.reset();
        redraw();
        detach(_catalogue->repeatLookup(_captureText->text()), QStringLiteral("catalogo"));
    }
}

// Entry points.

void runSaleAction(const QString &id)
{
    if (!liveScreen) {
        return;
    }
    for (const SaleAction &action : liveScreen->inputs().railActions) {
        if (action.id == id) {
            liveScreen->runDetachedAction(action);
            return;
        }
    }
}

QCoro::Task<QVariant> openInShell(QWidget *context, SaleScreen::PageBuilder builder,
                                  std::optional<QString> section)
{
    SaleScreen *screen = enclosingScreen(context);
    if (!screen) {
        screen = liveScreen;
    }
    if (screen) {
        co_return co_await screen->openSection(std::move(builder), std::move(section));
    }
    co_return co_await showAsPage(context, std::move(builder));
}

void closeInShell()
{
    if (liveScreen) {
        liveScreen->closeTopSection();
    }
}

void rankAgainInShell()
{
    if (liveScreen) {
        liveScreen->rankAgain();
    }
}

QCoro::Task<> closeShiftInShell()
{
    if (liveScreen) {
        co_await liveScreen->closeShift();
    }
}

std::function<void()> openShiftInShell()
{
    return liveScreen ? liveScreen->inputs().openShift : std::function<void()>();
}

std::optional<QString> registerLabelOf()
{
    if (!liveScreen) {
        return std::nullopt;
    }
    return liveScreen->inputs().registerLabel;
}
