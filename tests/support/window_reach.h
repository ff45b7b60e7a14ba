#pragma once

#include "ui/design/buttons/l_button_base.h"
#include "ui/design/buttons/l_pill.h"
#include "ui/design/fields/l_select.h"
#include "ui/design/signal/l_signal_button.h"
#include "ui/design/tokens/l_text_label.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QRect>
#include <QRegularExpression>
#include <QStringList>
#include <QWidget>

#include <algorithm>

// The shown controls a person cannot reach inside the window: a control that takes the keyboard
// or a tap and lies, even in part, outside the window or outside a parent that cuts it off. Inside
// a scrolling area it counts as reached when the area's content holds it whole, since scrolling
// brings it into view. Each is named by its key (its class when it has none) and where it lies.
inline QStringList controlsOutOfReach(QWidget &window)
{
    QStringList out;
    for (QWidget *control : window.findChildren<QWidget *>()) {
        const bool takesInput =
            control->focusPolicy() != Qt::NoFocus || qobject_cast<QAbstractButton *>(control) != nullptr;
        if (!control->isVisible() || !takesInput || control->width() <= 0 || control->height() <= 0) {
            continue;
        }
        // Every ancestor clips the control, up to the window; a scrolling area's viewport does not,
        // since scrolling brings the control into it: the viewport itself must then lie within.
        bool reached = true;
        QString cutBy;
        QWidget *measured = control;
        for (QWidget *up = control->parentWidget(); up != nullptr; up = up->parentWidget()) {
            auto *scroll = qobject_cast<QAbstractScrollArea *>(up->parentWidget());
            if (scroll != nullptr && scroll->viewport() == up) {
                measured = up;
                continue;
            }
            const QRect at(measured->mapTo(up, QPoint()), measured->size());
            if (!up->rect().contains(at)) {
                reached = false;
                cutBy = up->objectName().isEmpty() ? QString::fromLatin1(up->metaObject()->className())
                                                   : up->objectName();
                break;
            }
            if (up == &window) {
                break;
            }
        }
        if (!reached) {
            const QRect at(control->mapTo(&window, QPoint()), control->size());
            const QString name = control->objectName().isEmpty()
                                     ? QString::fromLatin1(control->metaObject()->className())
                                     : control->objectName();
            out << name + QStringLiteral(" at ") + QString::number(at.x()) + QLatin1Char(',')
                       + QString::number(at.y()) + QLatin1Char(' ') + QString::number(at.width())
                       + QLatin1Char('x') + QString::number(at.height()) + QStringLiteral(" cut by ") + cutBy;
        }
    }
    return out;
}

// The shown design-system texts cut short with "…" where they are drawn: a text its label has no
// room for. Each is given with its label's key when it has one.
inline QStringList cutTexts(QWidget &window)
{
    QStringList cut;
    for (const LTextLabel *label : window.findChildren<LTextLabel *>()) {
        if (!label->isVisible() || label->text().isEmpty() || label->width() <= 0) {
            continue;
        }
        const LTextLayout laid = layoutText(label->text(), label->style(), label->width(), label->maxLines());
        const bool endsCut = !laid.lines.isEmpty() && laid.lines.last().endsWith(QChar(0x2026))
                             && !label->text().endsWith(QChar(0x2026));
        if (endsCut) {
            cut << (label->objectName().isEmpty() ? QString() : label->objectName() + QStringLiteral(": "))
                       + label->text();
        }
    }
    // Buttons that draw their own label (and key cap) cut it when narrower than it.
    for (const SBtn *button : window.findChildren<SBtn *>()) {
        if (button->isVisible() && button->spec().label && button->width() > 0
            && button->width() < button->sizeHint().width()) {
            cut << button->objectName() + QStringLiteral(": ") + *button->spec().label + QStringLiteral(" (")
                       + QString::number(button->width()) + QStringLiteral(" of ")
                       + QString::number(button->sizeHint().width()) + QStringLiteral(" px)");
        }
    }
    // The family's buttons, tag boxes and selects draw their label cut when narrower than they ask.
    for (const QWidget *control : window.findChildren<QWidget *>()) {
        const auto *tag = qobject_cast<const LTagBox *>(control);
        const auto *select = qobject_cast<const LSelect *>(control);
        const bool drawsItsLabel =
            tag != nullptr || select != nullptr || qobject_cast<const LButtonBase *>(control) != nullptr;
        if (drawsItsLabel && control->isVisible() && control->width() > 0
            && control->width() < control->sizeHint().width()) {
            const QString label = tag != nullptr      ? tag->label()
                                  : select != nullptr ? select->shownText()
                                                      : control->accessibleName();
            cut << control->objectName() + QStringLiteral(": ") + label + QStringLiteral(" (")
                       + QString::number(control->width()) + QStringLiteral(" of ")
                       + QString::number(control->sizeHint().width()) + QStringLiteral(" px)");
        }
    }
    return cut;
}

// The shown design-system texts that wrap an amount over two lines: the figure and its currency
// code read as one thing, so a line never ends between them. Each is given with its label's key
// when it has one, and how the amount was broken.
inline QStringList splitAmounts(QWidget &window)
{
    static const QRegularExpression amount(QStringLiteral("\\S*\\d[\\d,]*\\.\\d\\d[ \\x{00A0}][A-Z]{3}\\b"));
    QStringList split;
    for (const LTextLabel *label : window.findChildren<LTextLabel *>()) {
        if (!label->isVisible() || label->maxLines() == 1 || label->width() <= 0) {
            continue;
        }
        const LTextLayout laid = layoutText(label->text(), label->style(), label->width(), label->maxLines());
        for (const QRegularExpressionMatch &match : amount.globalMatch(label->text())) {
            const QString whole = match.captured();
            const bool onOneLine =
                std::any_of(laid.lines.cbegin(), laid.lines.cend(),
                            [&whole](const QString &line) { return line.contains(whole); });
            if (!onOneLine) {
                split << (label->objectName().isEmpty() ? QString()
                                                        : label->objectName() + QStringLiteral(": "))
                             + laid.lines.join(QStringLiteral(" | "));
            }
        }
    }
    return split;
}
