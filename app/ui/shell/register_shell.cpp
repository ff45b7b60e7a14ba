/*
 * Runs the register's main area: it reads the state of the register, derives a gate from it and
 * shows the one screen that gate calls for. Changes come in through the sign-in and shift methods,
 * which refresh at once, and through signals and timers, which mostly go through scheduleRefresh()
 * so that a burst costs one reading. refresh() replaces a screen only when screenKey() changes,
 * and module pages pushed over it live in _pages until they close or the screen is replaced.
 * Notices and the suggestion count are kept apart from the gates, with timers and signals of their
 * own.
 */
#include "ui/shell/register_shell.h"

#include "data/cash/cash_movement_repository.h"
#include "data/shifts/shift_repository.h"
#include "data/sync/push_synchronizer.h"
#include "data/sync/sync_connectivity.h"
#include "domain/base/clock.h"
#include "domain/cash/currency_catalog.h"
#include "domain/sale/cart.h"
#include "l10n/locale_controller.h"
#include "l10n/locale_scope.h"
#include "session/register.h"
#include "ticket/thermal_printer.h"
#include "ui/access/permission_gate.h"
#include "ui/design/overlay/l_focus_hold.h"
#include "ui/design/overlay/l_overlay.h"
#include "ui/shell/intelligence_page.h"
#include "ui/shell/module_frame.h"
#include "ui/shell/print_incident_banner.h"
#include "ui/shell/register_modules.h"
#include "ui/shell/shell_notices.h"
#include "ui/shell/update_banner.h"
#include "update/update_service.h"

#include <QProgressBar>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The offline notice goes away after 12 seconds even if the server is still out of reach.
constexpr int offlineNoticeMillis = 12'000;
constexpr int suggestionsCountDelayMillis = 2'000;
constexpr int suggestionsRetryMillis = 30'000;
constexpr qint64 suggestionsCountAgeSeconds = 300;

QString gateName(ShellGate gate)
{
    switch (gate) {
    case ShellGate::onboarding:
        return QStringLiteral("onboarding");
    case ShellGate::waiting:
        return QStringLiteral("waiting");
    case ShellGate::signIn:
        return QStringLiteral("login");
    case ShellGate::pendingCut:
        return QStringLiteral("pending-cut");
    case ShellGate::openShift:
        return QStringLiteral("open-shift");
    case ShellGate::exchangeRates:
        return QStringLiteral("exchange-rates");
    case ShellGate::selling:
        return QStringLiteral("sale");
    }
    return {};
}

QWidget *waitingPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("shell-waiting"));
    auto *column = new QVBoxLayout(page);
    auto *progress = new QProgressBar(page);
    // An empty range makes Qt draw a busy bar with no percentage.
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setMaximumWidth(220);
    column->addStretch();
    column->addWidget(progress, 0, Qt::AlignHCenter);
    column->addStretch();
    return page;
}

} // namespace

// The scale settings and the window are built from _inputs, not from the moved-from parameter, so
// _inputs has to be declared ahead of them in the class.
RegisterShell::RegisterShell(ShellInputs inputs, ShellScreens screens, QWidget *parent)
    : QWidget(parent)
    , _inputs(std::move(inputs))
    , _screens(std::move(screens))
    , _scaleSettings(_inputs.reg.database())
    , _window(_inputs.windowChannel)
    , _stack(new QStackedLayout(this))
    , _offlineTimer(new QTimer(this))
    , _siTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("register-shell"));
    _stack->setContentsMargins(0, 0, 0, 0);
    _stack->setStackingMode(QStackedLayout::StackOne);

    // Every status of the outbox may mean pulled changes: re-read the gates, once per burst.
    connect(&_inputs.reg.pushSynchronizer(), &PushSynchronizer::statusChanged, this,
            [this] { scheduleRefresh(); });
    _offlineTimer->setSingleShot(true);
    _offlineTimer->setInterval(offlineNoticeMillis);
    connect(_offlineTimer, &QTimer::timeout, this, [this] {
        _offlineBanner = false;
        scheduleRefresh();
    });
    _siTimer->setSingleShot(true);
    _siTimer->setObjectName(QStringLiteral("suggestions-count-timer"));
    connect(_siTimer, &QTimer::timeout, this, [this] { refreshSuggestionsCount(); });
    if (_inputs.connectivity != nullptr) {
        connect(_inputs.connectivity, &SyncConnectivity::changed, this, [this] { onConnectivityChanged(); });
    }
    if (_inputs.printer != nullptr) {
        connect(_inputs.printer, &ThermalPrinter::incidentsChanged, this, &RegisterShell::noticesChanged);
    }
    // Runs directly and last, so the first screen is in place when the constructor returns and the
    // timers it may need are already set up.
    refresh();
}

RegisterShell::~RegisterShell()
{
    _offlineTimer->stop();
    _siTimer->stop();
    _window.set(false);
}

void RegisterShell::scheduleRefresh()
{
    if (_refreshPending) {
        return;
    }
    _refreshPending = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the refresh, so a request made while it runs queues another one instead
        // of being lost.
        _refreshPending = false;
        refresh();
    });
}

QString RegisterShell::screenKey() const
{
    // The key joins the gate with whatever should force a new screen when it changes: at
    // generation 2 the sign-in screen is "login-2", and a sale is "sale-" plus the cashier's id.
    QString key = gateName(_gate);
    switch (_gate) {
    case ShellGate::signIn:
        key += QLatin1Char('-') + QString::number(_loginGeneration);
        break;
    case ShellGate::pendingCut:
    case ShellGate::exchangeRates:
        // Both optionals are read unchecked, so gateOf() may give these two gates only while a
        // cashier is signed in and a shift is open.
        key += QLatin1Char('-') + _cashier->id + QLatin1Char('-') + _facts.openShift->id;
        break;
    case ShellGate::openShift:
    case ShellGate::selling:
        key += QLatin1Char('-') + _cashier->id;
        break;
    case ShellGate::onboarding:
    case ShellGate::waiting:
        break;
    }
    return key;
}

void RegisterShell::refresh()
{
    // Taken before _facts is overwritten, to compare the module switches of the two readings. With
    // no settings yet, defaults stand in.
    const QString switchesBefore = moduleSwitchesOf(_facts.settings.value_or(BusinessSettings{}));
    _facts =
        readShellFacts(_inputs.reg, _inputs.reg.clock().now(), _cashier, _withoutShift, _acknowledgedCut);
    // What is suggested rests on the modules (nothing on the stock while inventory is off).
    if (_facts.settings && moduleSwitchesOf(*_facts.settings) != switchesBefore) {
        forgetSuggestionsCount();
    }
    _window.set(isSelling(_facts));
    _gate = gateOf(_facts);
    watchUpdates();
    const QString key = screenKey();
    // Same key, same screen: it stays with whatever has been typed in it, and only the refreshed
    // signal tells it to look at the new facts.
    if (_screen && key == _screenKey) {
        emit refreshed();
        return;
    }
    _screenKey = key;
    GateScreenBuilder builder;
    switch (_gate) {
    case ShellGate::onboarding:
        builder = _screens.onboarding;
        break;
    case ShellGate::waiting:
        break;
    case ShellGate::signIn:
        builder = _screens.signIn;
        break;
    case ShellGate::pendingCut:
        builder = _screens.pendingCut;
        break;
    case ShellGate::openShift:
        builder = _screens.openShift;
        break;
    case ShellGate::exchangeRates:
        builder = _screens.exchangeRates;
        break;
    case ShellGate::selling:
        builder = _screens.sale;
        break;
    }
    // An empty builder, or one that returns null, ends in the plain page below, so replaceScreen()
    // never gets a null screen.
    QWidget *next = builder ? builder(*this) : (_gate == ShellGate::waiting ? waitingPage() : nullptr);
    if (next == nullptr) {
        next = notAvailablePage(gateName(_gate));
    }
    next->setObjectName(next->objectName().isEmpty() ? _screenKey : next->objectName());
    replaceScreen(next);
    emit gateChanged(_gate);
}

void RegisterShell::replaceScreen(QWidget *next)
{
    // Pages opened over the old screen belonged to it.
    for (const QPointer<ModuleFrame> &frame : _pages) {
        if (frame) {
            _stack->removeWidget(frame);
            frame->hide();
            frame->deleteLater();
        }
    }
    _pages.clear();
    if (_screen) {
        _stack->removeWidget(_screen);
        // Deleted later: the change may run inside a handler of the screen it replaces.
        _screen->hide();
        _screen->deleteLater();
    }
    _screen = next;
    // A gate screen comes after a wait (a PIN checked, a shift read): the keyboard starts on its
    // first useful control rather than nowhere. The sale keeps the keys in its own capture field.
    if (_gate != ShellGate::selling) {
        LFocusHold::openOnFirstField(next);
    }
    _stack->addWidget(next);
    _stack->setCurrentWidget(next);
}

void RegisterShell::signIn(const Cashier &cashier)
{
    if (LocaleController *language = LocaleScope::maybeOf(this)) {
        // The language changes before refresh(), so the next screen is built after the switch.
        language->signIn(cashier);
    }
    _cashier = cashier;
    _withoutShift = false;
    refresh();
}

void RegisterShell::refuseSignIn()
{
    // A new generation changes the sign-in key, so refresh() builds a fresh screen instead of
    // keeping the refused one.
    ++_loginGeneration;
    refresh();
}

void RegisterShell::signOut()
{
    if (LocaleController *language = LocaleScope::maybeOf(this)) {
        language->signOut();
    }
    _cashier.reset();
    _withoutShift = false;
    refresh();
}

void RegisterShell::acknowledgeCut(const QString &shiftId)
{
    _acknowledgedCut = shiftId;
    refresh();
}

void RegisterShell::workWithoutShift()
{
    _withoutShift = true;
    refresh();
}

void RegisterShell::openShiftRequested()
{
    _withoutShift = false;
    refresh();
}

ModuleFrame *RegisterShell::push(QWidget *page, const QString &key, std::function<void()> onClosed)
{
    page->setObjectName(page->objectName().isEmpty() ? key : page->objectName());
    // The close handler needs the frame, and the frame's constructor needs the handler; the shared
    // slot is filled right after the frame is made.
    auto self = std::make_shared<QPointer<ModuleFrame>>();
    auto *frame = new ModuleFrame(page, [this, self, onClosed = std::move(onClosed)] {
        const QPointer<ModuleFrame> closing = *self;
        if (!closing) {
            return;
        }
        _stack->removeWidget(closing);
        closing->hide();
        closing->deleteLater();
        // Taken out before topPage() is asked, or the closing frame, which still exists until
        // deleteLater() takes effect, would be found as the top one.
        std::erase(_pages, closing);
        _stack->setCurrentWidget(topPage() != nullptr ? static_cast<QWidget *>(topPage()) : _screen.data());
        if (onClosed) {
            onClosed();
        }
        scheduleRefresh();
    });
    *self = frame;
    if (_cashier) {
        ActingCashier::install(frame, *_cashier, _inputs.reg.cashiers());
    }
    _pages.emplace_back(frame);
    _stack->addWidget(frame);
    _stack->setCurrentWidget(frame);
    return frame;
}

ModuleFrame *RegisterShell::topPage() const
{
    // Searched from the newest page back, passing over frames that are already deleted: with two
    // pages open and the newer one gone, the answer is the older.
    for (auto it = _pages.rbegin(); it != _pages.rend(); ++it) {
        if (*it) {
            return *it;
        }
    }
    return nullptr;
}

void RegisterShell::watchUpdates()
{
    // Start-up makes the update service after the register opens; the shell follows whichever
    // service is current and redraws the notices only when the banner comes or goes.
    UpdateService *updates = _inputs.updates ? _inputs.updates() : nullptr;
    // A destroyed service reads as null here, and a change of service drops the old connection so
    // two are never followed at once.
    if (updates != _updatesSeen.data()) {
        disconnect(_updatesFollowed);
        _updatesSeen = updates;
        if (updates != nullptr) {
            _updatesFollowed =
                connect(updates, &UpdateService::stateChanged, this, [this] { followUpdateState(); });
        }
    }
    followUpdateState();
}

void RegisterShell::followUpdateState()
{
    const bool shown = _updatesSeen && updateBannerContent(_updatesSeen->state(), false).shown;
    // Signals only the change between shown and hidden, so repeated states of the service do not
    // redraw the notices.
    if (shown != _updateBannerShown) {
        _updateBannerShown = shown;
        emit noticesChanged();
    }
}

void RegisterShell::onConnectivityChanged()
{
    SyncConnectivity &connectivity = *_inputs.connectivity;
    const std::optional<Timestamp> since = connectivity.unreachableSince();
    // A report with the start time already seen does not restart the timer: an outage since 10:00
    // reported at 10:01 and 10:02 brings up the notice once. A different start time counts as a
    // new outage.
    if (connectivity.showOfflineWarning() && since != _offlineSince) {
        _offlineSince = since;
        _offlineBanner = true;
        _offlineTimer->start();
    }
    if (!since) {
        _offlineBanner = false;
        _offlineSince.reset();
        _offlineTimer->stop();
    }
    scheduleRefresh();
}

QWidget *RegisterShell::buildNoticeColumn(QWidget *parent)
{
    QList<QWidget *> items;
    if (_updateBannerShown && _updatesSeen) {
        // A question that cannot be answered counts as yes: the banner then asks before installing.
        items.append(new UpdateBanner(
            *_updatesSeen, [cart = &_inputs.cart] { return !cart->isEmpty(); },
            [reg = &_inputs.reg] { return reg->shifts().currentOpen().has_value(); }));
    }
    if (_inputs.printer != nullptr) {
        for (const PrintIncident &incident : _inputs.printer->incidents()) {
            items.append(new PrintIncidentBanner(*_inputs.printer, incident.id));
        }
    }
    if (_offlineBanner && _inputs.connectivity != nullptr && _inputs.connectivity->showOfflineWarning()) {
        items.append(new MultiRegisterOfflineNotice);
    }
    if (const std::optional<QString> cash = cashLimitNotice()) {
        items.append(new ShellNoticeStrip(*cash));
    }
    if (items.isEmpty()) {
        return nullptr;
    }
    auto *column = new QWidget(parent);
    column->setObjectName(QStringLiteral("shell-notices"));
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    for (QWidget *item : items) {
        layout->addWidget(item);
    }
    return column;
}

QString RegisterShell::noticeState()
{
    // A text form of the notices, which can be compared with an earlier one to see whether the
    // column has changed. Its conditions mirror buildNoticeColumn() and have to be kept in step
    // with it.
    QStringList parts;
    if (_updateBannerShown && _updatesSeen) {
        parts << QStringLiteral("update");
    }
    if (_inputs.printer != nullptr) {
        for (const PrintIncident &incident : _inputs.printer->incidents()) {
            // Incident 7 with a retry running starts as "print:7:1:". Label and text go in through
            // one arg() call, so a percent sign in the label is not taken for a place marker.
            parts << QStringLiteral("print:%1:%2:%3:%4")
                         .arg(incident.id)
                         .arg(_inputs.printer->isRetrying(incident.id) ? 1 : 0)
                         .arg(incident.actionLabel(), incident.bannerText());
        }
    }
    if (_offlineBanner && _inputs.connectivity != nullptr && _inputs.connectivity->showOfflineWarning()) {
        parts << QStringLiteral("offline");
    }
    if (const std::optional<QString> cash = cashLimitNotice()) {
        parts << *cash;
    }
    return parts.join(QLatin1Char('\n'));
}

std::optional<QString> RegisterShell::cashLimitNotice()
{
    if (!_facts.openShift) {
        return std::nullopt;
    }
    // The shift comes from the last refresh, while the limit is read from the register now, so the
    // notice can change without a new gate.
    const CashLimitStatus status = _inputs.reg.cashMovements().limitStatus(_facts.openShift->id);
    if (!status.exceeded()) {
        return std::nullopt;
    }
    return QStringLiteral("El cajón pasa su tope por ")
           + _inputs.reg.currencyCatalog().primary().formatWithCode(status.excess())
           + QStringLiteral(": haz un retiro en F2 · Turno.");
}

int RegisterShell::pendingSuggestions(const Cashier &cashier)
{
    if (!cashier.can(CashierPermission::viewReports)) {
        return 0;
    }
    const Timestamp now = _inputs.reg.clock().now();
    // Either direction: a clock set back must not freeze the count.
    const bool stale = !_siCheckedAt
                       || std::abs(now.micros() - _siCheckedAt->micros())
                              > suggestionsCountAgeSeconds * Timestamp::microsPerSecond;
    // The caller gets the last count at once and a new one is only scheduled. A count 4 minutes
    // old is left alone, one 6 minutes old starts the timer; a timer already running is not pushed
    // back by further calls.
    if (stale && !_siTimer->isActive()) {
        _siTimer->start(suggestionsCountDelayMillis);
    }
    return _siCount;
}

void RegisterShell::refreshSuggestionsCount()
{
    if (!_inputs.cart.isEmpty()) {
        // No counting while a sale is in progress.
        _siTimer->start(suggestionsRetryMillis);
        return;
    }
    // Stamped before counting, so a count that fails also waits out the five minutes before the
    // next try.
    _siCheckedAt = _inputs.reg.clock().now();
    int count = 0;
    try {
        // A counter given in the inputs comes before the register's own; with neither one nor a
        // cashier the count is 0.
        if (_inputs.countPendingSuggestions) {
            count = _inputs.countPendingSuggestions();
        } else if (_cashier) {
            count = pendingSuggestionsFor(_inputs.reg, *_cashier);
        }
    } catch (const std::exception &) {
        count = 0;
    }
    if (count != _siCount) {
        _siCount = count;
        scheduleRefresh();
        emit suggestionsCounted();
    }
}
