#pragma once

#include "ui/design/tokens/l_text_label.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QRect>
#include <QStringList>
#include <QWidget>

// The shown controls a person cannot reach inside the window: a control that takes the keyboard
// or a tap and lies, even in part, outside the window's rectangle. A control inside a scrolling
// area counts by the area's visible part instead, since scrolling brings it into view. Each is
// named by its key (its class when it has none) and where it lies.
inline QStringList controlsOutOfReach(QWidget &window)
{
    QStringList out;
    const QRect inside = window.rect();
    for (QWidget *control : window.findChildren<QWidget *>()) {
        const bool takesInput =
            control->focusPolicy() != Qt::NoFocus || qobject_cast<QAbstractButton *>(control) != nullptr;
        if (!control->isVisible() || !takesInput || control->width() <= 0 || control->height() <= 0) {
            continue;
        }
        QWidget *measured = control;
        for (QWidget *up = control->parentWidget(); up != nullptr && up != &window; up = up->parentWidget()) {
            if (auto *scroll = qobject_cast<QAbstractScrollArea *>(up);
                scroll != nullptr && scroll->viewport()->isAncestorOf(control)) {
                measured = scroll->viewport();
            }
        }
        const QRect at(measured->mapTo(&window, QPoint()), measured->size());
        if (!inside.contains(at)) {
            const QString name = control->objectName().isEmpty()
                                     ? QString::fromLatin1(control->metaObject()->className())
                                     : control->objectName();
            out << name + QStringLiteral(" at ") + QString::number(at.x()) + QLatin1Char(',')
                       + QString::number(at.y()) + QLatin1Char(' ') + QString::number(at.width())
                       + QLatin1Char('x') + QString::number(at.height());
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
    return cut;
}
