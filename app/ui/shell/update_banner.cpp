/*
 * Shows a downloaded update with its choices and carries the chosen one to the update service.
 * updateBannerContent() decides texts and buttons from the state alone, and buildBody() turns that
 * into widgets, replacing the previous body whole. A rebuild comes from a state change of the
 * service or from a resize across the 600 pixel limit. The buttons call back into the service;
 * "Ahora" goes through installNow(), a detached coroutine that may outlive the banner.
 */
#include "ui/shell/update_banner.h"

#include "services/detached_task.h"
#include "ui/design/buttons/l_buttons.h"
#include "ui/design/overlay/l_dialog.h"
#include "ui/design/overlay/l_dialog_boxes.h"
#include "ui/design/overlay/l_toast.h"
#include "ui/design/tokens/l_icons.h"
#include "ui/design/tokens/l_tokens.h"
#include "update/update_service.h"
#include "update/update_state.h"

#include <QBoxLayout>
#include <QLabel>
#include <QScopedValueRollback>

namespace {

const QString saleInProgressText =
    QStringLiteral("Termina, guarda o cancela la venta en curso antes de actualizar.");

QLabel *plainLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // Release notes pass through here; as plain text, any markup in them is shown literally
    // instead of being rendered.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

} // namespace

UpdateBannerContent updateBannerContent(const UpdateState &state, bool shiftOpen)
{
    UpdateBannerContent content;
    const bool ready = state.phase == UpdatePhase::ready || state.phase == UpdatePhase::installing;
    // A dismissed release stays hidden even when it is mandatory, and the default content has
    // shown = false.
    if (!state.release || !ready || state.dismissed) {
        return content;
    }
    content.shown = true;
    content.amber = state.mandatory;
    content.installing = state.phase == UpdatePhase::installing;
    const QString version = state.release->version.toString();
    // A schedule is told first, also for a mandatory update, which then keeps its amber colour but
    // loses the warning below.
    if (state.installAtShiftClose) {
        content.title =
            QStringLiteral("Lumaro ") + version + QStringLiteral(" se instalará al cerrar el turno");
    } else if (state.mandatory) {
        content.title = QStringLiteral("Hay que actualizar Lumaro a la versión ") + version;
    } else {
        content.title = QStringLiteral("Lumaro ") + version + QStringLiteral(" está lista para instalarse");
    }
    content.notes = state.release->notes.trimmed();
    if (state.mandatory && !state.installAtShiftClose) {
        content.warning =
            QStringLiteral("Esta versión ya no recibe soporte. Instálala en cuanto termines de cobrar.");
    }
    content.cancelSchedule = state.installAtShiftClose;
    // The buttons follow from the state: a mandatory update with an open shift offers the shift
    // close and "Ahora" but no "Más tarde"; once scheduled, cancelling takes the place of both
    // postponing choices.
    content.later = !state.mandatory && !state.installAtShiftClose;
    content.atShiftClose = !state.installAtShiftClose && shiftOpen;
    return content;
}

UpdateBanner::UpdateBanner(UpdateService &updates, std::function<bool()> saleInProgress,
                           std::function<bool()> shiftOpen, QWidget *parent)
    : QWidget(parent)
    , _updates(updates)
    , _saleInProgress(std::move(saleInProgress))
    , _shiftOpen(std::move(shiftOpen))
{
    setObjectName(QStringLiteral("update-banner"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The banner as context object ends the connection when it is destroyed. The service is held
    // by reference, so it must outlive the banner.
    connect(&_updates, &UpdateService::stateChanged, this, [this] { rebuild(); });
    rebuild();
}

bool UpdateBanner::ask(const std::function<bool()> &question)
{
    try {
        return !question || question();
    } catch (const std::exception &) {
        // Unknown means "maybe": better one question too many than an install during a sale.
        return true;
    }
}

void UpdateBanner::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Compares layouts, not widths: going from 700 to 650 changes nothing, going to 590 rebuilds.
    // The initial -1 matches neither layout, so a resize before the first body also rebuilds.
    if ((width() >= 600 ? 1 : 0) != _laidOutWide) {
        rebuild();
    }
}

void UpdateBanner::rebuild()
{
    // Showing the banner may resize it on the spot, and the resize asks for a rebuild: that one
    // waits for this one to end instead of laying a second body beside the first.
    if (_rebuilding) {
        _rebuildAgain = true;
        return;
    }
    // The flag is put back on an exception too; if it stayed set, later calls would only leave a
    // request and the banner would stop updating.
    const QScopedValueRollback<bool> rebuilding(_rebuilding, true);
    // Cleared before each pass, so a request made while the body is being built brings exactly one
    // more pass, however many times it was made.
    do {
        _rebuildAgain = false;
        buildBody();
    } while (_rebuildAgain);
}

void UpdateBanner::buildBody()
{
    if (_body != nullptr) {
        // Later, not now: the button that asked for this may still be running.
        _body->hide();
        layout()->removeWidget(_body);
        _body->deleteLater();
        _body = nullptr;
    }
    // A shift question that fails counts as an open shift, so the button for the shift close is
    // offered then.
    const UpdateBannerContent content = updateBannerContent(_updates.state(), ask(_shiftOpen));
    // Until the notice column takes it the banner has no parent, and showing it would open it as
    // a window of its own; the column shows it.
    if (!content.shown || parentWidget() != nullptr) {
        setVisible(content.shown);
    }
    if (!content.shown) {
        return;
    }
    // Read after setVisible(), because showing the banner can change its width.
    _laidOutWide = width() >= 600 ? 1 : 0;
    const LTone tone = content.amber ? LTone::amber : LTone::green;
    const LToneColors colours = toneColors(tone);

    _body = new QWidget(this);
    _body->setObjectName(QStringLiteral("update-banner-body"));
    _body->setAttribute(Qt::WA_StyledBackground);
    // The selector by name keeps the background off the child widgets. name() writes the colour
    // without its alpha, so the tint is painted opaque.
    _body->setStyleSheet(QStringLiteral("#update-banner-body { background: %1; border-radius: 10px; }")
                             .arg(QColor::fromRgba(colours.tint).name()));
    QBoxLayout *outer = _laidOutWide == 1 ? static_cast<QBoxLayout *>(new QHBoxLayout(_body))
                                          : static_cast<QBoxLayout *>(new QVBoxLayout(_body));
    outer->setContentsMargins(12, 10, 12, 10);
    outer->setSpacing(12);

    auto *textRow = new QHBoxLayout;
    textRow->setSpacing(12);
    textRow->addWidget(new LDialogIcon(LIcons::download(), tone, 36, _body), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *title = plainLabel(content.title, _body);
    title->setObjectName(QStringLiteral("update-title"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    QPalette ink = title->palette();
    ink.setColor(QPalette::WindowText, QColor::fromRgba(colours.ink));
    title->setPalette(ink);
    texts->addWidget(title);
    if (!content.notes.isEmpty()) {
        auto *notes = plainLabel(content.notes, _body);
        notes->setObjectName(QStringLiteral("update-notes"));
        // Room for three lines and 2 pixels more: with a line spacing of 16 that is 50, and longer
        // notes are cut there.
        notes->setMaximumHeight(notes->fontMetrics().lineSpacing() * 3 + 2);
        texts->addWidget(notes);
    }
    if (!content.warning.isEmpty()) {
        auto *warning = plainLabel(content.warning, _body);
        warning->setObjectName(QStringLiteral("update-warning"));
        warning->setPalette(ink);
        texts->addWidget(warning);
    }
    textRow->addLayout(texts, 1);
    outer->addLayout(textRow, 1);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    // In the narrow layout the stretch pushes the buttons to the right; in the wide one the text
    // row takes the spare width instead.
    buttons->addStretch(_laidOutWide == 1 ? 0 : 1);
    // While an install runs each button stays visible but is disabled and has no action, so a
    // second choice cannot reach the service.
    const auto secondary = [&](const QString &key, const QString &label, std::function<void()> action) {
        auto *button = new LSecondaryButton(
            LSecondaryButtonSpec{
                .key = key, .label = label, .onPressed = content.installing ? nullptr : std::move(action)},
            _body);
        button->setObjectName(key);
        button->setEnabled(!content.installing);
        buttons->addWidget(button);
    };
    if (content.cancelSchedule) {
        secondary(QStringLiteral("update-cancel-schedule"), QStringLiteral("No instalar al cerrar"),
                  [this] { _updates.cancelSchedule(); });
    }
    if (content.later) {
        secondary(QStringLiteral("update-later"), QStringLiteral("Más tarde"),
                  [this] { _updates.dismiss(); });
    }
    if (content.atShiftClose) {
        secondary(QStringLiteral("update-at-shift-close"), QStringLiteral("Instalar al cerrar el turno"),
                  [this] { _updates.scheduleAtShiftClose(); });
    }
    auto *now = new LPrimaryButton(
        LPrimaryButtonSpec{
            .key = QStringLiteral("update-now"),
            .label = content.installing ? QStringLiteral("Instalando…") : QStringLiteral("Ahora"),
            .onPressed = content.installing ? std::function<void()>() : [this] { installNow(); },
            .tone = LButtonTone::charge},
        _body);
    now->setObjectName(QStringLiteral("update-now"));
    now->setEnabled(!content.installing);
    buttons->addWidget(now);
    outer->addLayout(buttons);
    static_cast<QVBoxLayout *>(layout())->addWidget(_body);
}

void UpdateBanner::installNow()
{
    QPointer<UpdateBanner> self(this);
    // The pointer is passed as an argument and not captured: a coroutine keeps its parameters in
    // its own frame, while the captures would die with the lambda object at the first suspension.
    runDetached(
        [](QPointer<UpdateBanner> banner) -> QCoro::Task<> {
            // The sale is asked about first, so nobody confirms an install that would then be
            // refused.
            if (banner->ask(banner->_saleInProgress)) {
                showLToast(banner, saleInProgressText, LTone::amber);
                co_return;
            }
            if (banner->ask(banner->_shiftOpen)) {
                const UpdateState &state = banner->_updates.state();
                // Copied into a string before the dialog opens, since the state may change while
                // it waits. Without a release the message simply carries no number.
                const QString version = state.release ? state.release->version.toString() : QString();
                const bool confirmed = co_await showLConfirmAsync(
                    banner,
                    LConfirmSpec{.title = QStringLiteral("Hay un turno abierto"),
                                 .message =
                                     QStringLiteral("La caja se cerrará uno o dos minutos para instalar "
                                                    "la versión ")
                                     + version
                                     + QStringLiteral(" y se volverá a abrir sola. El turno sigue "
                                                      "abierto y no se pierde ninguna venta.\n\n"
                                                      "Windows puede pedirte permiso para instalar."),
                                 .confirmLabel = QStringLiteral("Instalar ahora"),
                                 .confirmKey = QStringLiteral("update-confirm-now"),
                                 .icon = LIcons::download(),
                                 .tone = LTone::amber});
                // The banner may be destroyed while the dialog is open; the QPointer is then null
                // and nothing more may be touched through it.
                if (!confirmed || !banner) {
                    co_return;
                }
            }
            const InstallOutcome outcome = co_await banner->_updates.installNow();
            if (!banner) {
                co_return;
            }
            // The service can also answer that a sale is in progress, after the check above has
            // passed; the user gets the same text.
            if (outcome == InstallOutcome::saleInProgress) {
                showLToast(banner, saleInProgressText, LTone::amber);
            } else if (outcome == InstallOutcome::failed || outcome == InstallOutcome::notReady) {
                // The service's own message is preferred, with the fixed text as fallback.
                // Outcomes not named here end without a toast.
                showLToast(banner,
                           banner->_updates.state().message.value_or(
                               QStringLiteral("No se pudo instalar la actualización. La caja sigue igual.")),
                           LTone::red);
            }
        }(self),
        QStringLiteral("instalar actualización"));
}
