/*
 * Draws the purchasing module as a header with the owed amount and the tab selector, above a body
 * built by the factories handed in. A tab change, by click, shortcut or call, goes through
 * selectTab, which stores the key in the logic object and rebuilds header and body together.
 * Recorded events take a lighter path that only rewrites the header, so the open tab keeps its
 * state. Both paths read the figures through the same summary, and the header widgets are held by
 * guarded pointers because each rebuild replaces them.
 */
#include "ui/purchasing/suppliers_module_screen.h"

#include "data/events/event_log.h"
#include "l10n/money_format.h"
#include "ui/design/frames/l_module.h"
#include "ui/design/signal/l_signal_controls.h"
#include "ui/design/signal/l_signal_module.h"
#include "ui/design/tokens/l_focus_keep.h"
#include "ui/design/tokens/l_text_label.h"

#include <QApplication>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

SuppliersModuleScreen::SuppliersModuleScreen(const PurchasingStores &stores, SuppliersModuleInputs inputs,
                                             QWidget *parent)
    : QWidget(parent)
    , _stores(stores)
    , _inputs(std::move(inputs))
    , _logic(stores)
{
    setObjectName(QStringLiteral("suppliers-module"));
    // Holds the focus when no control inside does, so the tab keys work as soon as the module opens.
    lHoldKeysOffTheTabChain(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // The shortcuts fire only while this widget or one of its children has the focus, which is why
    // keepFocusInside runs after each rebuild and on show.
    const auto shortcut = [this](QKeyCombination keys, int step) {
        auto *key = new QShortcut(QKeySequence(keys), this);
        key->setContext(Qt::WidgetWithChildrenShortcut);
        connect(key, &QShortcut::activated, this, [this, step] { stepTab(step); });
    };
    shortcut(QKeyCombination(Qt::ControlModifier, Qt::Key_PageDown), 1);
    shortcut(QKeyCombination(Qt::ControlModifier, Qt::Key_PageUp), -1);
    if (_inputs.recorded != nullptr) {
        connect(_inputs.recorded, &EventLog::recorded, this, [this] { refreshHeaderSoon(); });
    }
    redraw();
}

void SuppliersModuleScreen::selectTab(const QString &key)
{
    _logic.selectTab(key);
    redraw();
}

void SuppliersModuleScreen::stepTab(int step)
{
    const std::vector<PurchasingTab> &tabs = SuppliersModuleLogic::tabs();
    const int count = int(tabs.size());
    int index = 0;
    for (int i = 0; i < count; ++i) {
        if (tabs[std::size_t(i)].key == _logic.tab()) {
            index = i;
        }
    }
    // Adding count keeps the sum from going negative, so the steps wrap at both ends: from tab 0 a
    // step of -1 gives (0 - 1 + 5) % 5 = 4, and from tab 4 a step of 1 gives 10 % 5 = 0.
    selectTab(tabs[std::size_t((index + step + count) % count)].key);
}

QString SuppliersModuleScreen::owedText(const PurchasingSummary &summary) const
{
    return SuppliersModuleLogic::owedLead(summary.branchName)
           + formatMoneyCode(summary.owed, _stores.currencies);
}

QList<SSegOption> SuppliersModuleScreen::tabOptions(const PurchasingSummary &summary) const
{
    QList<SSegOption> options;
    for (const PurchasingTab &tab : SuppliersModuleLogic::tabs()) {
        // Stays unset for the other tabs, which is different from a count of zero.
        std::optional<QString> count;
        if (tab.key == QLatin1String("orders")) {
            count = QString::number(summary.openOrders);
        } else if (tab.key == QLatin1String("shopping")) {
            count = QString::number(summary.toOrder);
        }
        options.append({.value = tab.key,
                        .label = tab.label,
                        .count = count,
                        .key = QStringLiteral("pestana-") + tab.key});
    }
    return options;
}

void SuppliersModuleScreen::refreshHeaderSoon()
{
    if (_headerDue) {
        return;
    }
    _headerDue = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the refresh, so an event recorded while the figures are being read books
        // another refresh instead of being lost.
        _headerDue = false;
        refreshHeader();
    });
}

void SuppliersModuleScreen::refreshHeader()
{
    if (_owed == nullptr || _tabs == nullptr) {
        return;
    }
    const PurchasingSummary summary = _logic.summary();
    _owed->setText(owedText(summary));
    _tabs->setOptions(tabOptions(summary), _logic.tab());
}

void SuppliersModuleScreen::redraw()
{
    const PurchasingSummary summary = _logic.summary();
    const LTextStyle muted{.size = 14, .weight = 600, .colour = QColor::fromRgba(LPalette::secondaryText)};
    auto *owed = new LTextLabel(owedText(summary), muted);
    owed->setObjectName(QStringLiteral("resumen-por-pagar"));
    auto *tabs = new SSeg(tabOptions(summary), _logic.tab(),
                          [this](const QVariant &value) { selectTab(value.toString()); });
    tabs->setObjectName(QStringLiteral("pestanas-compras"));
    // Set before the body is built, so from here on refreshHeader writes to the new header and not
    // to the one about to be dropped.
    _owed = owed;
    _tabs = tabs;
    auto *header = new SHeader({.title = QStringLiteral("Compras"), .subtitle = owed, .controls = {tabs}});
    auto *module = new SModule({.header = header, .body = new LModuleScope(buildBody())});
    // The old module is only hidden here and deleted later from the event loop, because the click
    // or callback that led to this redraw may come from a widget inside it. Hidden, it takes no
    // room in the layout beside the new one.
    if (_module) {
        _module->hide();
        _module->deleteLater();
    }
    _module = module;
    layout()->addWidget(module);
    keepFocusInside();
}

void SuppliersModuleScreen::showEvent(QShowEvent *event)
{
    // The redraw in the constructor ran before the widget was visible, when keepFocusInside does
    // nothing, so the focus is claimed here.
    QWidget::showEvent(event);
    keepFocusInside();
}

void SuppliersModuleScreen::keepFocusInside()
{
    QWidget *focused = QApplication::focusWidget();
    // Takes the focus when nobody has it, when it lies outside this module, or when its holder is
    // no longer visible, as after the old module was hidden. A visible control inside keeps it.
    // The null test must come first, as the later ones dereference the pointer.
    if (isVisible()
        && (focused == nullptr || (focused != this && !isAncestorOf(focused))
            || (_module == nullptr || !focused->isVisible()))) {
        setFocus();
    }
}

QWidget *SuppliersModuleScreen::buildBody()
{
    QWidget *body = nullptr;
    const QString &key = _logic.tab();
    // Three tabs share one factory: "shopping", for example, gives 1 and so builds the orders
    // screen on its second page.
    if (const std::optional<int> ordersTab = SuppliersModuleLogic::ordersScreenTab(key)) {
        if (_inputs.purchaseOrders) {
            body = _inputs.purchaseOrders(*ordersTab);
        }
    } else if (key == QLatin1String("receipts")) {
        if (_inputs.receipts) {
            // The list may call back after this screen is gone, hence the guarded pointer. The
            // redraw also replaces the list that made the call.
            body = _inputs.receipts([self = QPointer<SuppliersModuleScreen>(this)] {
                if (self) {
                    self->redraw();
                }
            });
        }
    } else if (_inputs.suppliers) {
        body = _inputs.suppliers();
    }
    // Covers both a missing factory and one that returns null, so the caller gets a widget in
    // every case.
    if (body == nullptr) {
        body = new QWidget;
    }
    body->setProperty("purchasingTab", key);
    return body;
}
