/*
 * Turns the state of start-up into the single page that fills the window. Every `changed` runs
 * rebuild(), which asks the state what kind of page is due, builds it and drops the one before;
 * the pages' buttons call back into the state, and its next change brings the next page. The page
 * of an open register stays while its kind does, so the sale on screen survives other changes. For
 * the shell, shellInputsFor() gathers the register, the credentials and the host's services. Pages
 * keep references into the state, so it must outlive this view.
 */
#include "startup/startup_view.h"

#include "data/cashiers/cashier_repository.h"
#include "data/services_sale/http_services_api.h"
#include "domain/base/errors.h"
#include "net/timer_factory.h"
#include "platform/host_plugins.h"
#include "services/backup_scheduler.h"
#include "services/base_catalog_loader.h"
#include "services/data_location.h"
#include "services/detached_task.h"
#include "session/register.h"
#include "session/register_groups.h"
#include "startup/boot_splash.h"
#include "startup/enrolment_view.h"
#include "startup/intelligence_exchange_steps.h"
#include "startup/startup_state.h"
#include "startup/stored_credentials.h"
#include "ui/access/authorization_dialog.h"
#include "ui/backups/backup_dialogs.h"
#include "ui/backups/cloud_recovery_flow.h"
#include "ui/backups/local_restore.h"
#include "ui/design/buttons/l_buttons.h"
#include "ui/design/frames/l_scroll_area.h"
#include "ui/design/tokens/l_text_label.h"
#include "ui/price_checker/price_checker_module.h"
#include "ui/shell/shell_screens.h"
#include "update/update_service.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdlib>

namespace {

// The recovery buttons side by side, centred; one under the other on a narrow window, where side
// by side would cut their labels.
class RecoveryButtonRow final : public QWidget
{
public:
    // Starts side by side; the first resize event settles the direction, so buttons can be added
    // before the width is known. The layout belongs to the widget through its Qt parent.
    RecoveryButtonRow()
        : _layout(new QBoxLayout(QBoxLayout::LeftToRight, this))
    {
        _layout->setContentsMargins(0, 0, 0, 0);
        _layout->setSpacing(12);
        _layout->setAlignment(Qt::AlignHCenter);
    }

    QBoxLayout *layout() const { return _layout; }

protected:
    // Decides from the new width alone: 639 stacks the buttons, 640 puts them side by side. The
    // extra height that stacking asks for therefore does not flip the choice back by itself.
    void resizeEvent(QResizeEvent *event) override
    {
        const QBoxLayout::Direction direction =
            width() < 640 ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
        // Only a real change of direction asks for a new layout pass; doing so on each resize
        // event could set off one pass after another.
        if (direction != _layout->direction()) {
            _layout->setDirection(direction);
            // The page asks the row's height again: stacked buttons need twice the room.
            updateGeometry();
        }
        QWidget::resizeEvent(event);
    }

private:
    QBoxLayout *_layout;
};

// Stands in for the cloud recovery's last dialog during start-up. Both parameters live in the
// coroutine's frame; the text is its own copy, so it can be cut here while the caller's stays as
// it was.
QCoro::Task<> showRebuiltAtStartUp(QWidget *context, QString text)
{
    // Here the register opens on the rebuilt file as soon as this closes: nothing has to be closed.
    const QString closing = QStringLiteral("\n\nLumaro se tiene que cerrar para terminar. Vuelve a abrirla.");
    // The sentence is matched letter for letter. If its wording changes where the text is made, it
    // has to change here too, or the dialog would ask to close the program and then say that the
    // register opens.
    if (text.endsWith(closing)) {
        text.chop(closing.size());
    }
    QCoro::Task<> telling = BackupDialogs::tellBeforeGoingOn(
        context, QStringLiteral("Caja recuperada desde la nube"),
        text + QStringLiteral("\n\nLa caja se abre con lo recuperado."), QStringLiteral("cloud-done"),
        QStringLiteral("cloud-done-close"), QStringLiteral("Abrir la caja"));
    co_await std::move(telling);
}

// The cloud recovery's dialogs on the start-up screen: its success opens the register.
CloudRecoveryDialogs startUpCloudDialogs()
{
    // Only the closing dialog differs from the system set; the earlier steps of the recovery stay
    // the same as elsewhere.
    CloudRecoveryDialogs dialogs = CloudRecoveryDialogs::system();
    dialogs.done = showRebuiltAtStartUp;
    return dialogs;
}

// The label has no parent yet: the layout that takes it in gives it one, and with it an owner.
QWidget *centredText(const QString &key, const QString &text, const LTextStyle &style)
{
    auto *label = new LTextLabel(text, style);
    label->setObjectName(key);
    label->setMaxLines(0);
    label->setAlignment(Qt::AlignHCenter);
    return label;
}

} // namespace

// Draws a page at once, so the view is never empty, but starts no work: that waits for start().
// The host is stored before the first rebuild() because the shell page reads it.
StartupView::StartupView(StartupState &state, std::optional<QString> bootVersion, QWidget *parent,
                         StartupViewHost host)
    : QWidget(parent)
    , _state(state)
    , _bootVersion(std::move(bootVersion))
    , _host(std::move(host))
{
    setObjectName(QStringLiteral("arranque"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    connect(&_state, &StartupState::changed, this, &StartupView::rebuild);
    rebuild();
}

void StartupView::start()
{
    // A zero timer fires when control is back in the event loop. With the view as its context, a
    // view destroyed before then never starts the work. Call this once, since each call queues
    // another bootstrap().
    QTimer::singleShot(0, this, [this] { runDetached(_state.bootstrap(), QStringLiteral("arranque")); });
}

// Builds the new page in full before the old one leaves the layout. Splash, error and enrolment
// are built anew on every change even when the kind is the same, because their content can differ:
// another splash message, another failure.
void StartupView::rebuild()
{
    const StartupScreenKind kind = _state.screen();
    const bool registerOpen = kind == StartupScreenKind::shell || kind == StartupScreenKind::kiosk;
    // Shell to shell stops here; shell to kiosk goes on and swaps the page. A register that was
    // closed and opened anew therefore gets a fresh page only if another kind was shown in
    // between, since the old page still refers to the old register.
    if (registerOpen && _currentKind == static_cast<int>(kind)) {
        return;
    }
    _currentKind = static_cast<int>(kind);
    QWidget *next = nullptr;
    switch (kind) {
    case StartupScreenKind::error:
        next = buildError();
        break;
    case StartupScreenKind::splash:
        // The message is passed only once loading is over; until then the splash gets none, even
        // if the state holds one.
        next = new BootSplash(_state.isLoading() ? std::nullopt : _state.splashMessage());
        break;
    case StartupScreenKind::enrolment:
        next = buildEnrolment();
        break;
    case StartupScreenKind::kiosk:
        next = buildKiosk();
        break;
    case StartupScreenKind::shell:
        next = buildShell();
        break;
    }
    if (_current != nullptr) {
        // Taken out of the layout and hidden first, so the old page neither takes room nor shows
        // beside the new one until the event loop deletes it.
        layout()->removeWidget(_current);
        // Deleted later: the rebuild may run inside a handler of the page it replaces.
        _current->hide();
        _current->deleteLater();
    }
    _current = next;
    layout()->addWidget(_current);
    // A page added to a shown view would otherwise appear only at the next turn of the event loop.
    _current->show();
    // A view not yet shown, as during the constructor, has nothing to paint; its first show does
    // that.
    if (kind == StartupScreenKind::splash && isVisible()) {
        // The catalogue's index build holds the thread while it reports its progress: the splash is
        // laid out and painted now, not at a turn of the event loop that comes only after it.
        layout()->activate();
        // repaint() paints before it returns, where update() would only queue the work. The layout
        // was activated first so the page already has its size.
        _current->repaint();
    }
}

// Reads the failure without a check, so it may run only while the state says `error`. Under the
// report come up to two blocks, each with its own condition: the history button and the recovery
// buttons can stand together.
QWidget *StartupView::buildError()
{
    const StartupFailure &failure = *_state.failure();
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(0);
    column->addWidget(
        centredText(QStringLiteral("arranque-error-titulo"), QStringLiteral("No se pudo iniciar la caja"),
                    LTextStyle{.size = 20, .weight = 700, .colour = QColor::fromRgba(LPalette::danger)}));
    column->addSpacing(8);
    column->addWidget(centredText(
        QStringLiteral("arranque-error-soporte"), QStringLiteral("Muestra esta pantalla a soporte."),
        LTextStyle{.size = 14, .weight = 400, .colour = QColor::fromRgba(LPalette::muted)}));
    column->addSpacing(16);
    // The restore buttons join this page with the backups; a button without its action would
    // only send support down a dead end.
    auto *box = new QLabel(failure.report());
    box->setObjectName(QStringLiteral("arranque-error-detalle"));
    box->setWordWrap(true);
    // Selectable, so the report can be copied and sent to support.
    box->setTextInteractionFlags(Qt::TextSelectableByMouse);
    box->setFont(lFont(12));
    box->setStyleSheet(
        QStringLiteral("QLabel { background: #F3F5F9; border: 1px solid #E2E7EF; padding: 12px;"
                       " color: #111A2B; }"));
    column->addWidget(box);
    if (_state.historyPending()) {
        column->addSpacing(16);
        // Asking again cannot bring what the server refused: the owner may open without it instead.
        auto *retry = _state.historyMissing() > 0
                          ? new LPrimaryButton({.key = QStringLiteral("arranque-historial-sin-faltantes"),
                                                .label = QStringLiteral("Abrir la caja sin lo que falta"),
                                                .onPressed = [this] { _state.bringHistoryWithoutMissing(); },
                                                .autofocus = true})
                          : new LPrimaryButton({.key = QStringLiteral("arranque-reintentar-historial"),
                                                .label = QStringLiteral("Volver a intentar"),
                                                .onPressed = [this] { _state.retryHistory(); },
                                                .autofocus = true});
        auto *row = new QHBoxLayout;
        row->addStretch();
        row->addWidget(retry);
        row->addStretch();
        column->addLayout(row);
    }
    if (_state.offersRecovery()) {
        column->addSpacing(16);
        column->addWidget(buildRecoveryButtons());
    }
    column->addStretch();
    auto *scroll = new LScrollArea;
    scroll->setObjectName(QStringLiteral("arranque-error"));
    // The page takes the width of the visible area, so texts wrap and the recovery row sees the
    // real width when it picks its direction. A long report scrolls.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(page);
    return scroll;
}

// Reads the credentials without a check; offersRecovery() has made sure of them before the call.
// The local restore is offered in either case, the cloud one only to a register with a server.
QWidget *StartupView::buildRecoveryButtons()
{
    // Static, so it outlives every button it is handed to, and shared by all the error pages
    // built.
    static QtTimerFactory timers;
    const StoredCredentials &credentials = *_state.credentials();
    const DataLocation &location = _state.location();
    FileSelectorPlugin *files = _host.files;
    // A recovery may end after this page is gone. The callbacks go through a guarded pointer,
    // which turns null when the state is destroyed, and then do nothing.
    QPointer<StartupState> state(&_state);
    // Folder and key file names come from BackupScheduler instead of being repeated, so restore
    // and backup keep to the same places. Without a file picker the choice comes back as nullopt.
    LocalRestoreInputs inputs{.databasePath = _state.databasePath(),
                              .backupsFolder = location.archivo(BackupScheduler::folderName),
                              .deviceKeyFile = location.archivo(BackupScheduler::keyFileName),
                              .organizationId = credentials.identity.organizationId,
                              .apiBase = credentials.serverUrl,
                              .clock = _state.clock(),
                              .random = _state.random(),
                              .timers = timers,
                              .onRecovered = [state] { state ? state->retryAfterRecovery() : void(); },
                              .dialogs = LocalRestoreDialogs::system([files]() -> std::optional<QString> {
                                  return files != nullptr
                                             ? files->openFile(QStringLiteral("Elige un respaldo"),
                                                               QStringLiteral("Respaldos de Lumaro (*.lbk)"))
                                             : std::nullopt;
                              })};
    auto *row = new RecoveryButtonRow;
    QBoxLayout *layout = row->layout();
    if (credentials.hasServer()) {
        // The path is asked for through the closure and comes back empty if the state is gone,
        // while the local restore's inputs hold the path as it was when the page was built.
        layout->addWidget(cloudRecoveryButton(CloudRecoveryButtonInputs{
            .databasePath = [state] { return state ? state->databasePath() : QString(); },
            .target = CloudRecoveryTarget{credentials.serverUrl, credentials.identity, credentials.token},
            .clock = _state.clock(),
            .random = _state.random(),
            .timers = timers,
            .onRecovered = [state] { state ? state->retryAfterRecovery() : void(); },
            .dialogs = startUpCloudDialogs()}));
    }
    layout->addWidget(localRestoreButton(std::move(inputs)));
    return row;
}

// Both ways run detached: the button's handler returns without waiting for the enrolment, and this
// page is replaced when the state changes.
QWidget *StartupView::buildEnrolment()
{
    EnrolmentView::Actions actions;
    actions.withoutServer = [this] {
        runDetached(_state.enrolWithoutServer(), QStringLiteral("alta sin servidor"));
    };
    actions.withServer = [this](const StoredCredentials &credentials) {
        runDetached(_state.enrol(credentials), QStringLiteral("alta"));
    };
    return new EnrolmentView(std::move(actions), _bootVersion);
}

// Reads the credentials and the open register without checks, so both must exist. The closures
// hold the state by reference, and the shell built from these inputs must not outlive it.
ShellInputs shellInputsFor(StartupState &state, const StartupViewHost &host)
{
    const StoredCredentials &credentials = *state.credentials();
    ShellInputs inputs{.reg = *state.handedOver(), .cart = state.cart()};
    inputs.printer = state.printer();
    inputs.printerSettingsPath = state.printerSettingsPath();
    inputs.syncNow = state.syncNow();
    inputs.watchPull = host.watchPull;
    // The watcher is looked up once, now. Updates, backups and photos go in as functions instead,
    // so a service made after the shell can still be found.
    inputs.connectivity = host.connectivity ? host.connectivity() : nullptr;
    inputs.windowChannel = host.windowChannel;
    inputs.accountBusinessName = credentials.accountBusinessName();
    inputs.registerName = credentials.registerName;
    inputs.branchName = credentials.branchName;
    inputs.version = state.appVersion();
    inputs.onKiosk = [&state] { state.setKiosk(true); };
    inputs.updates = host.updates;
    inputs.backups = host.backups;
    inputs.backupsProblem = host.backupsProblem;
    inputs.location = &state.location();
    // A wipe ends the program here: the register's usual close would reopen what it deleted.
    inputs.exitProgram = [](int code) { std::exit(code); };
    inputs.pauseSync = [&state](bool paused) { state.pauseSync(paused); };
    inputs.closeForGood = [&state] { state.closeForGood(); };
    inputs.restartSession = [&state] { state.restartSession(); };
    if (credentials.hasServer()) {
        inputs.serverUrl = credentials.serverUrl;
        inputs.cloudRecovery =
            CloudRecoveryTarget{credentials.serverUrl, credentials.identity, credentials.token};
    }
    // Handed over with or without a server: credentials made by newLocalCredentials() have an
    // empty address and token here.
    inputs.siAutonomy = siAutonomySwitch(*state.handedOver(), credentials.serverUrl, credentials.token);
    inputs.productPhotos = host.productPhotos;
    inputs.files = host.files;
    inputs.cardTerminal = host.cardTerminal;
    inputs.urlLauncher = host.urlLauncher;
    // The condition is the token, not hasServer(). The closure keeps its own copies of address and
    // token, so it does not depend on the credentials staying in place.
    if (!credentials.token.isEmpty()) {
        inputs.servicesApi = [url = credentials.serverUrl, token = credentials.token](
                                 TimerFactory &timers) -> std::unique_ptr<ServicesApi> {
            try {
                return std::make_unique<HttpServicesApi>(SyncServerAddress::parse(url), token, timers);
            } catch (const ArgumentError &) {
                // An address the register cannot use leaves the services offline, as without a token.
                return nullptr;
            }
        };
    }
    // Copies the host's function and calls it when the shift closes, not now. A missing function
    // or a service not made yet means there is nothing to do.
    inputs.onShiftClosed = [updates = host.updates] {
        // An update scheduled for the end of the shift installs now.
        if (UpdateService *service = updates ? updates() : nullptr) {
            // Detached, so closing the shift does not wait for the update.
            runDetached(service->onShiftClosed(), QStringLiteral("actualizar al cerrar el turno"));
        }
    };
    if (BaseCatalogLoader *starter = state.starterCatalog()) {
        inputs.loadStarterCatalog = [starter] { return starter->load(); };
        inputs.starterCatalog = starter;
    }
    return inputs;
}

// The holder is the page that rebuild() later deletes, and wiring and shell are both given to it
// so that they go together. The wiring comes first because the shell takes its screens.
QWidget *StartupView::buildShell()
{
    const StoredCredentials &credentials = *_state.credentials();
    ShellInputs inputs = shellInputsFor(_state, _host);
    auto *holder = new QWidget;
    holder->setObjectName(QStringLiteral("caja-abierta"));
    auto *wiring = new ShellWiring(
        ShellAccount{credentials.accountBusinessName(), credentials.registerName, credentials.branchName},
        holder);
    auto *layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new RegisterShell(std::move(inputs), wiring->screens(), holder));
    return holder;
}

// Shows the price checker over the open register's own stores. The way back has two parts:
// `authorize` answers whether an administrator or the owner identified themselves, and onExit
// changes the state, whose change brings the shell.
QWidget *StartupView::buildKiosk()
{
    Register &reg = *_state.handedOver();
    static QtTimerFactory timers;
    // This lambda is a coroutine: its captures live in the closure, not in the coroutine's frame.
    // After the first co_await only parameters and locals may be used, never `reg`.
    auto authorize = [&reg](QWidget *context) -> QCoro::Task<bool> {
        // Read before the first wait: the closure may go while the prompt is open.
        CashierRepository &cashiers = reg.cashiers();
        const QPointer<QWidget> where(context);
        AuthorizationRequest spec;
        spec.message = QStringLiteral(
            "Para volver a usar este equipo como caja, que se identifique un administrador o el dueño.");
        spec.permission = CashierPermission::changePrice;
        // The number is asked for only where people have one; otherwise the check may receive
        // none, which is why it is optional below.
        spec.askNumber = cashiers.usesPersonNumbers();
        // Refers to the repository itself, not to a copy, so the register must stay open until the
        // prompt has closed.
        spec.authorize = [&cashiers](std::optional<qint64> number, QString pin) {
            return cashiers.authorizeAdministrator(std::move(pin), number);
        };
        QCoro::Task<std::optional<Cashier>> asking = AuthorizationDialog::show(where, std::move(spec));
        const std::optional<Cashier> allowed = co_await std::move(asking);
        // Only yes or no goes back, not who allowed it; an answer without a cashier counts as no.
        co_return allowed.has_value();
    };
    return makePriceCheckerModule(priceCheckerStoresOf(reg), {.onExit = [this] { _state.setKiosk(false); },
                                                              .timers = timers,
                                                              .kiosk = true,
                                                              .authorizeExit = std::move(authorize)});
}
