/*
 * Builds the shell's two coloured notice boxes. Both hand their own frame to one shared row
 * builder, which installs the layout and adds an icon and a bold label in the same ink, so the
 * notices differ just in object name, style sheet, icon, colour and text.
 */
#include "ui/shell/shell_notices.h"

#include "ui/design/tokens/l_icons.h"
#include "ui/line_icon/line_icon.h"

#include <QHBoxLayout>
#include <QLabel>

QHBoxLayout *noticeRow(QFrame *box, const QString &icon, const QColor &ink, const QString &text,
                       const QString &textKey)
{
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(10);
    // Top alignment keeps the icon beside the first line when the label wraps onto several.
    row->addWidget(new LineIcon(icon, 18, ink, 2.0, box), 0, Qt::AlignTop);
    auto *label = new QLabel(text, box);
    label->setObjectName(textKey);
    // Plain text shows characters such as "<" as typed instead of letting the label detect markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, ink);
    label->setPalette(palette);
    row->addWidget(label, 1);
    return row;
}

MultiRegisterOfflineNotice::MultiRegisterOfflineNotice(QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("multi-register-offline"));
    setAccessibleName(QStringLiteral("Caja sin conexión"));
    // The selector repeats the object name set above, which confines the background and border to
    // this frame; if the two differ, the box loses its style.
    setStyleSheet(QStringLiteral("#multi-register-offline { background: #FDEEEE; border: 1px solid #A82626;"
                                 " border-radius: 8px; }"));
    noticeRow(
        this, LIcons::cloud(), QColor(0xA8, 0x26, 0x26),
        QStringLiteral("Caja sin conexión: el inventario puede no estar al día. Las ventas se guardan y se "
                       "suben al volver la señal."));
}

ShellNoticeStrip::ShellNoticeStrip(const QString &text, QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("shell-notice"));
    setStyleSheet(QStringLiteral("#shell-notice { background: #FFF4DF; border-radius: 8px; }"));
    noticeRow(this, LIcons::warning(), QColor(0x8F, 0x5B, 0x00), text);
}
