/*
 * Asks for a delivery line's expiry and lot in a modal dialog and hands both back as one value.
 * The coroutine keeps a working copy that the two fields write into while it waits for the
 * dialog's route to close. The result of that close decides whether the copy is returned or
 * dropped, so the caller's line is not touched here.
 */
#include "ui/reception/receive_expiry_dialog.h"

#include "ui/design/fields/l_expiry_field.h"
#include "ui/design/fields/l_text_controller.h"
#include "ui/design/overlay/l_dialog.h"
#include "ui/design/overlay/l_overlay.h"
#include "ui/design/signal/l_signal_field.h"
#include "ui/design/tokens/l_text_label.h"

#include <QPointer>
#include <QVBoxLayout>

namespace {

LTextLabel *expiryCaption(const QString &text)
{
    return new LTextLabel(
        text, LTextStyle{.size = 12.5, .weight = 600, .colour = QColor::fromRgba(LPalette::secondaryText)});
}

} // namespace

// The line is taken by value, so the coroutine holds its own copy while suspended. The clock is a
// reference and has to outlive the dialog.
QCoro::Task<std::optional<LineExpiry>> showLineExpiryDialog(QWidget *context, SupplierDeliveryLine line,
                                                            const Clock &clock)
{
    // Starts from what the line holds, so saving without a change returns the same date and lot; a
    // missing lot becomes an empty text.
    LineExpiry chosen{.expiresAt = line.expiresAt, .lot = line.lot.value_or(QString())};
    // The captured references point into this coroutine's frame, which stays alive while it awaits
    // the dialog below.
    LDialogBuilder builder = [&line, &clock, &chosen](LRoute &route) -> QWidget * {
        auto *body = new QWidget;
        body->setObjectName(QStringLiteral("line-expiry-body"));
        auto *column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        column->addWidget(expiryCaption(QStringLiteral("Caducidad")));
        column->addWidget(new LExpiryField(
            clock, [&chosen](std::optional<QDate> date) { chosen.expiresAt = date; }, chosen.expiresAt));
        column->addWidget(expiryCaption(QStringLiteral("Lote (opcional)")));
        column->addWidget(new SField({.controller = new LTextController(chosen.lot, body),
                                      .fieldKey = QStringLiteral("lote"),
                                      .hint = QStringLiteral("L-2611"),
                                      .onChanged = [&chosen](const QString &text) { chosen.lot = text; }}));
        // The buttons hold a guarded pointer, so a press after the route is gone does nothing.
        QPointer<LRoute> at(&route);
        return new LDialog(
            {.key = QStringLiteral("line-expiry"),
             .title = line.description,
             .subtitle = QStringLiteral("Caducidad y lote de lo que llegó"),
             .tone = LTone::amber,
             .body = {body},
             .confirmFooter = LDialogConfirmFooter{.confirmKey = QStringLiteral("guardar-caducidad"),
                                                   .confirmLabel = QStringLiteral("Guardar"),
                                                   .onConfirm =
                                                       [at] {
                                                           if (at) {
                                                               at->close(true);
                                                           }
                                                       },
                                                   .onCancel =
                                                       [at] {
                                                           if (at) {
                                                               at->close();
                                                           }
                                                       },
                                                   .cancelHint = QStringLiteral("Esc"),
                                                   .tone = LButtonTone::blue},
             .maxWidth = 460});
    };
    QCoro::Task<QVariant> shown = showLDialogAsync(context, std::move(builder));
    const QVariant closed = co_await std::move(shown);
    // Saving closes with a value, which makes the result valid. An invalid result gives none, and
    // whatever was typed into the copy is lost.
    co_return closed.isValid() ? std::optional<LineExpiry>(chosen) : std::nullopt;
}
