#include "startup/startup_view.h"

#include "services/detached_task.h"
#include "startup/boot_splash.h"
#include "startup/enrolment_view.h"
#include "session/register.h"
#include "startup/startup_state.h"
#include "ui/design/l_text_label.h"

#include <QLabel>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QWidget *centredText(const QString &key, const QString &text, const LTextStyle &style)
{
    auto *label = new LTextLabel(text, style);
    label->setObjectName(key);
    label->setMaxLines(0);
    label->setAlignment(Qt::AlignHCenter);
    return label;
}

} // namespace

StartupView::StartupView(StartupState &state, std::optional<QString> bootVersion, QWidget *parent)
    : QWidget(parent)
    , _state(state)
    , _bootVersion(std::move(bootVersion))
{
    setObjectName(QStringLiteral("arranque"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    connect(&_state, &StartupState::changed, this, &StartupView::rebuild);
    rebuild();
}

void StartupView::start()
{
    QTimer::singleShot(0, this, [this] { runDetached(_state.bootstrap(), QStringLiteral("arranque")); });
}

void StartupView::rebuild()
{
    QWidget *next = nullptr;
    switch (_state.screen()) {
    case StartupScreenKind::error:
        next = buildError();
        break;
    case StartupScreenKind::splash:
        next = new BootSplash(_state.isLoading() ? std::nullopt : _state.splashMessage());
        break;
    case StartupScreenKind::enrolment:
        next = buildEnrolment();
        break;
    case StartupScreenKind::kiosk:
        next = buildPlaceholder(true);
        break;
    case StartupScreenKind::shell:
        next = buildPlaceholder(false);
        break;
    }
    if (_current != nullptr) {
        layout()->removeWidget(_current);
        // Deleted later: the rebuild may run inside a handler of the page it replaces.
        _current->hide();
        _current->deleteLater();
    }
    _current = next;
    layout()->addWidget(_current);
    // A page added to a shown view would otherwise appear only at the next turn of the event loop.
    _current->show();
}

QWidget *StartupView::buildError()
{
    const StartupFailure &failure = *_state.failure();
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(0);
    column->addWidget(centredText(QStringLiteral("arranque-error-titulo"), QStringLiteral("No se pudo iniciar la caja"),
                                  LTextStyle{.size = 20, .weight = 700, .colour = QColor::fromRgba(LPalette::danger)}));
    column->addSpacing(8);
    column->addWidget(centredText(QStringLiteral("arranque-error-soporte"),
                                  QStringLiteral("Muestra esta pantalla a soporte."),
                                  LTextStyle{.size = 14, .weight = 400, .colour = QColor::fromRgba(LPalette::muted)}));
    column->addSpacing(16);
    // The restore buttons join this page with the backups; a button without its action would
    // only send support down a dead end.
    auto *box = new QLabel(failure.report());
    box->setObjectName(QStringLiteral("arranque-error-detalle"));
    box->setWordWrap(true);
    box->setTextInteractionFlags(Qt::TextSelectableByMouse);
    box->setFont(lFont(12));
    box->setStyleSheet(QStringLiteral("QLabel { background: #F3F5F9; border: 1px solid #E2E7EF; padding: 12px;"
                                      " color: #111A2B; }"));
    column->addWidget(box);
    column->addStretch();
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("arranque-error"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(page);
    return scroll;
}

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

QWidget *StartupView::buildPlaceholder(bool kiosk)
{
    const StoredCredentials &credentials = *_state.credentials();
    auto *page = new QWidget;
    page->setObjectName(kiosk ? QStringLiteral("verificador-precios") : QStringLiteral("caja-abierta"));
    auto *column = new QVBoxLayout(page);
    column->addStretch();
    column->addWidget(centredText(QStringLiteral("caja-abierta-nombre"), credentials.registerName,
                                  LTextStyle{.size = 24, .weight = 800, .colour = QColor::fromRgba(LPalette::ink)}));
    column->addSpacing(6);
    column->addWidget(centredText(QStringLiteral("caja-abierta-negocio"),
                                  credentials.organizationName + QStringLiteral(" · ") + credentials.branchName,
                                  LTextStyle{.size = 14, .weight = 400, .colour = QColor::fromRgba(LPalette::secondaryText)}));
    column->addSpacing(6);
    column->addWidget(centredText(QStringLiteral("caja-abierta-modo"),
                                  kiosk ? QStringLiteral("Verificador de precios")
                                        : (credentials.hasServer() ? QStringLiteral("Conectada a ") + credentials.serverUrl
                                                                   : QStringLiteral("Sin servidor")),
                                  LTextStyle{.size = 13, .weight = 400, .colour = QColor::fromRgba(LPalette::muted)}));
    column->addStretch();
    return page;
}
