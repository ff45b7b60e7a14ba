#pragma once

#include "ui/design/buttons/l_button_base.h"
#include "ui/design/buttons/l_pill.h"
#include "ui/design/fields/l_select.h"
#include "ui/design/frames/l_boot.h"
#include "ui/design/overlay/l_overlay.h"
#include "ui/design/signal/l_signal_button.h"
#include "ui/design/table/l_scroll_arrows.h"
#include "ui/design/tokens/l_text_label.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QCoreApplication>
#include <QRect>
#include <QRegularExpression>
#include <QScrollArea>
#include <QStringList>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <utility>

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

// The part of a widget that draws what it shows, in its own coordinates: an option card keeps a
// margin for its halo that its grid lets hang outside.
inline QRect drawnRect(const QWidget *widget)
{
    if (const auto *option = qobject_cast<const LBootOption *>(widget)) {
        return option->cardRect().toAlignedRect();
    }
    return widget->rect();
}

// Where a widget shows in the window: its rectangle cut by every ancestor's up to the window, as
// a parent draws its children only inside itself. Empty where nothing of it shows.
inline QRect shownRect(const QWidget *widget, const QWidget &window)
{
    QRect shown = drawnRect(widget).translated(widget->mapTo(&window, QPoint()));
    for (const QWidget *up = widget->parentWidget(); up != nullptr && shown.isValid();
         up = up->parentWidget()) {
        shown &= QRect(up->mapTo(&window, QPoint()), up->size());
        if (up == &window) {
            break;
        }
    }
    return shown;
}

// A widget's key, its class when it has none; a design text adds what it says.
inline QString reachName(const QWidget *widget)
{
    QString name = widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                                  : widget->objectName();
    if (const auto *label = qobject_cast<const LTextLabel *>(widget)) {
        name += QStringLiteral(" «") + label->text() + QStringLiteral("»");
    }
    return name;
}

// The shown widgets drawn over one another: two whose shown rectangles cross while neither holds
// the other's whole. A widget stands over its ancestors by design, a dialog or a toast over the
// page, a focus ring over its control and a row's scroll arrows over the row: those are left out.
// Each crossing is given once per pair of branches that meet, named by the two widgets and the
// branches they stand in.
inline QStringList overlappingWidgets(QWidget &window)
{
    // The layer a widget stands in: the overlay's route or floating entry that holds it, else the
    // page (none).
    QList<const QWidget *> layers;
    if (const LOverlay *overlay = LOverlay::of(&window)) {
        for (const LRoute *route : overlay->routes()) {
            layers << route;
        }
        for (const QWidget *entry : overlay->entries()) {
            layers << entry;
        }
    }
    const auto layerOf = [&layers](const QWidget *widget) -> const QWidget * {
        for (const QWidget *up = widget; up != nullptr; up = up->parentWidget()) {
            if (layers.contains(up)) {
                return up;
            }
        }
        return nullptr;
    };
    // Parts laid over their neighbours on purpose: the focus ring and a row's scroll arrows.
    const auto laidOver = [](const QWidget *widget) {
        for (const QWidget *up = widget; up != nullptr; up = up->parentWidget()) {
            const QWidget *holder = up->parentWidget();
            if (up->objectName() == QStringLiteral("focus-ring")
                || (qobject_cast<const LArrowScroll *>(holder) != nullptr
                    && qobject_cast<const QScrollArea *>(up) == nullptr)) {
                return true;
            }
        }
        return false;
    };
    struct Shown
    {
        const QWidget *widget;
        QRect at;
        const QWidget *layer;
    };
    QList<Shown> shown;
    for (const QWidget *widget : window.findChildren<QWidget *>()) {
        if (!widget->isVisible() || laidOver(widget)) {
            continue;
        }
        const QRect at = shownRect(widget, window);
        if (at.width() > 0 && at.height() > 0) {
            shown.append({widget, at, layerOf(widget)});
        }
    }
    // The two children of the widgets' nearest common ancestor that lead to each of them.
    const auto branches = [](const QWidget *one, const QWidget *other) {
        for (const QWidget *a = one; a != nullptr; a = a->parentWidget()) {
            for (const QWidget *b = other; b != nullptr; b = b->parentWidget()) {
                if (a->parentWidget() != nullptr && a->parentWidget() == b->parentWidget()) {
                    return std::pair(a, b);
                }
            }
        }
        return std::pair(one, other);
    };
    const auto where = [](const QRect &rect) {
        return QString::number(rect.x()) + QLatin1Char(',') + QString::number(rect.y()) + QLatin1Char(' ')
               + QString::number(rect.width()) + QLatin1Char('x') + QString::number(rect.height());
    };
    QStringList out;
    QList<std::pair<const QWidget *, const QWidget *>> named;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        for (qsizetype j = i + 1; j < shown.size(); ++j) {
            const Shown &one = shown[i];
            const Shown &other = shown[j];
            if (one.layer != other.layer || !one.at.intersects(other.at) || one.at.contains(other.at)
                || other.at.contains(one.at) || one.widget->isAncestorOf(other.widget)
                || other.widget->isAncestorOf(one.widget)) {
                continue;
            }
            const auto pair = branches(one.widget, other.widget);
            if (named.contains(pair) || named.contains(std::pair(pair.second, pair.first))) {
                continue;
            }
            named.append(pair);
            out << reachName(one.widget) + QStringLiteral(" (in ") + reachName(pair.first)
                       + QStringLiteral(") at ") + where(one.at) + QStringLiteral(" over ")
                       + reachName(other.widget) + QStringLiteral(" (in ") + reachName(pair.second)
                       + QStringLiteral(") at ") + where(other.at);
        }
    }
    return out;
}

// The shown design texts, outside every scrolling area, that stand below one where its content
// runs on under them:
// a list cut by the fold reads as drawn under the line past its edge, and a fixed block there
// covers what the page holds. Each is named with the area it stands over.
inline QStringList textsOverRunningContent(QWidget &window)
{
    // Only texts that stay put as the page scrolls: a list inside a scrolled page runs on under
    // the rows that follow it inside its own box.
    const auto scrolls = [](const QWidget *text) {
        for (const QWidget *up = text->parentWidget(); up != nullptr; up = up->parentWidget()) {
            if (qobject_cast<const QAbstractScrollArea *>(up) != nullptr) {
                return true;
            }
        }
        return false;
    };
    QStringList out;
    for (const QScrollArea *scroll : window.findChildren<QScrollArea *>()) {
        const QWidget *content = scroll->widget();
        if (!scroll->isVisible() || content == nullptr) {
            continue;
        }
        const QRect view = shownRect(scroll->viewport(), window);
        const QRect whole(content->mapTo(&window, QPoint()), content->size());
        if (view.isEmpty() || whole.bottom() <= view.bottom()) {
            continue;
        }
        const QRect runsOn(view.left(), view.bottom() + 1, view.width(), whole.bottom() - view.bottom());
        for (const LTextLabel *text : window.findChildren<LTextLabel *>()) {
            if (text->isVisible() && !scrolls(text) && !text->text().isEmpty()
                && shownRect(text, window).intersects(runsOn)) {
                out << reachName(text) + QStringLiteral(" over ") + reachName(scroll);
            }
        }
    }
    return out;
}

// The shown parts (widgets that hold no shown widget of their own) that the window does not show
// whole where they stand now: cut by a scrolling area's edge or by a parent too small for them.
inline QList<const QWidget *> partsOutOfSight(QWidget &window)
{
    QList<const QWidget *> out;
    for (const QWidget *widget : window.findChildren<QWidget *>()) {
        if (!widget->isVisible() || widget->width() <= 0 || widget->height() <= 0
            || widget->objectName() == QStringLiteral("focus-ring")) {
            continue;
        }
        const QList<QWidget *> inside =
            widget->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
        const bool holdsShown = std::any_of(inside.cbegin(), inside.cend(), [](const QWidget *child) {
            return child->isVisible() && child->objectName() != QStringLiteral("focus-ring");
        });
        if (!holdsShown
            && shownRect(widget, window) != drawnRect(widget).translated(widget->mapTo(&window, QPoint()))) {
            out << widget;
        }
    }
    return out;
}

// The shown parts a person never sees whole while walking the window with Tab from where the
// keyboard stands, once round its stops: a text below the fold that no stop brings into view.
inline QStringList partsNeverInSightByTab(QWidget &window)
{
    const auto settle = [] {
        for (int turn = 0; turn < 3; ++turn) {
            QCoreApplication::processEvents();
        }
    };
    settle();
    QList<const QWidget *> unseen = partsOutOfSight(window);
    QList<const QWidget *> visited;
    for (int step = 0; step < 200 && !unseen.isEmpty(); ++step) {
        QWidget *focus = QApplication::focusWidget();
        if (focus == nullptr || visited.contains(focus)) {
            break;
        }
        visited << focus;
        QTest::keyClick(focus, Qt::Key_Tab);
        settle();
        const QList<const QWidget *> now = partsOutOfSight(window);
        unseen.removeIf([&now](const QWidget *part) { return !now.contains(part); });
    }
    QStringList out;
    for (const QWidget *part : unseen) {
        out << reachName(part) + QStringLiteral(" at ") + QString::number(part->mapTo(&window, QPoint()).y())
                   + QStringLiteral(" of ") + QString::number(window.height());
    }
    return out;
}
