/*
 * Builds the shared parts of a dialog: an error line that starts hidden, a cancel and confirm
 * footer whose widget keys grow from one prefix, and a header button that depends on the window's
 * width. A dialog creates its error line once and then passes it to showBulkDialogError with the
 * current error.
 */
#include "ui/sale/dialogs/bulk_dialog_parts.h"

#include "ui/design/overlay/l_overlay.h"
#include "ui/design/tokens/l_text_label.h"

LTextLabel *bulkDialogError(const QString &key)
{
    auto *line =
        new LTextLabel(QString(), {.size = 13, .weight = 600, .colour = QColor::fromRgba(LPalette::danger)});
    line->setObjectName(key);
    line->setMaxLines(0);
    line->hide();
    return line;
}

void showBulkDialogError(LTextLabel *line, const std::optional<QString> &error)
{
    // Text and visibility change together, so passing no error also empties the old message.
    line->setText(error.value_or(QString()));
    line->setVisible(error.has_value());
}

LDialogConfirmFooter bulkDialogFooter(const QString &keyPrefix, std::function<void()> cancel,
                                      std::function<void()> confirm)
{
    return {.confirmKey = keyPrefix + QStringLiteral("-agregar"),
            .confirmLabel = QStringLiteral("Agregar"),
            .onConfirm = std::move(confirm),
            .cancelKey = keyPrefix + QStringLiteral("-cancelar"),
            .onCancel = std::move(cancel),
            .cancelHint = QStringLiteral("Esc"),
            .confirmHint = QStringLiteral("F12"),
            .tone = LButtonTone::charge,
            .confirmKeys = {Qt::Key_F12}};
}

QWidget *headerExtraFor(QWidget *button, const LRoute &route)
{
    if (!LBreakpoints::isNarrowWindow(route.window()->width())) {
        return button;
    }
    // The button is this function's to destroy, so the caller must go on with the returned
    // pointer.
    delete button;
    return nullptr;
}
