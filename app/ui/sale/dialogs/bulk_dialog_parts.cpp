#include "ui/sale/dialogs/bulk_dialog_parts.h"

#include "ui/design/buttons/l_buttons.h"
#include "ui/design/overlay/l_overlay.h"
#include "ui/design/tokens/l_text_label.h"

#include <QKeyEvent>

BulkDialogKeys::BulkDialogKeys(KeyAction onKey, QWidget *parent)
    : QWidget(parent)
    , _onKey(std::move(onKey))
{
}

void BulkDialogKeys::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_F2 || event->key() == Qt::Key_F12) && !event->isAutoRepeat()) {
        _onKey(event->key());
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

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
    line->setText(error.value_or(QString()));
    line->setVisible(error.has_value());
}

QList<QWidget *> bulkDialogActions(const QString &keyPrefix, std::function<void()> cancel,
                                   std::function<void()> confirm)
{
    return {new LSecondaryButton({.key = keyPrefix + QStringLiteral("-cancelar"),
                                  .label = QStringLiteral("Cancelar"),
                                  .onPressed = std::move(cancel),
                                  .keyHint = QStringLiteral("Esc")}),
            new LPrimaryButton({.key = keyPrefix + QStringLiteral("-agregar"),
                                .label = QStringLiteral("Agregar"),
                                .onPressed = std::move(confirm),
                                .keyHint = QStringLiteral("F12"),
                                .tone = LButtonTone::charge})};
}

QWidget *headerExtraFor(QWidget *button, const LRoute &route)
{
    if (!LBreakpoints::isNarrowWindow(route.window()->width())) {
        return button;
    }
    delete button;
    return nullptr;
}
