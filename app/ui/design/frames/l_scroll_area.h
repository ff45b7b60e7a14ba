#pragma once

#include <QApplication>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>

#include <algorithm>

// The design's scroll area. It draws no focus ring, so it is never a Tab stop: Tab goes straight
// to the controls it holds, and the view follows the focus to them, with the texts that belong to
// each (see followFocus). A stop that shows nothing makes a cashier's first Tab look lost.
class LScrollArea final : public QScrollArea
{
public:
    explicit LScrollArea(QWidget *parent = nullptr)
        : QScrollArea(parent)
    {
        setFocusPolicy(Qt::NoFocus);
        // The toolkit scrolls only for a Tab made inside the area: the view also follows the
        // keyboard coming in from outside (a header's back arrow) or given back after a redraw.
        // A click leaves the view where the person is looking.
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
            if (now == nullptr || widget() == nullptr || !widget()->isAncestorOf(now)
                || QApplication::mouseButtons() != Qt::NoButton) {
                return;
            }
            QTimer::singleShot(0, this, [this, target = QPointer<QWidget>(now)] {
                if (target && target->hasFocus() && widget() != nullptr && widget()->isAncestorOf(target)) {
                    followFocus(target);
                }
            });
        });
    }

    // Shows the focused control together with the texts no key can reach that stand after it, up to
    // the next Tab stop below (to the page's end after the last one), and before the first stop
    // from the page's top, where the room allows: a note under the last option, or a heading above
    // the first field, is read as the keyboard passes, never left beyond the fold.
    void followFocus(QWidget *focused);

    // Brings `shown` (an action's answer) into sight together with the control that holds the
    // keyboard inside the area. Where both do not fit, the keyboard's place wins and the answer
    // shows as far as the room allows: a cashier who cannot see the focus cannot tell where the
    // next key goes.
    void bringIntoSight(QWidget *shown)
    {
        QWidget *focus = QApplication::focusWidget();
        if (focus == nullptr || widget() == nullptr || !widget()->isAncestorOf(focus)) {
            ensureWidgetVisible(shown);
            return;
        }
        const QRect answer(shown->mapTo(widget(), QPoint()), shown->size());
        const QRect held(focus->mapTo(widget(), QPoint()), focus->size());
        const QRect both = answer.united(held);
        const int room = viewport()->height() - both.height();
        if (room >= 0) {
            const int margin = std::min(room / 2, 50);
            ensureVisible(both.center().x(), both.center().y(), both.width() / 2 + 1,
                          both.height() / 2 + margin);
            return;
        }
        ensureWidgetVisible(shown, 50, 0);
        ensureWidgetVisible(focus, 50, 8);
    }

    // Holds `content` over whatever the page paints behind it, frameless. Done with the widgets'
    // own fill rather than a style sheet: a style sheet on an ancestor hands every field inside to
    // Qt's style-sheet style, which paints the field's text box white over the field's own fill.
    void holdSeeThrough(QWidget *content)
    {
        setFrameShape(QFrame::NoFrame);
        setWidget(content);
        viewport()->setAutoFillBackground(false);
        content->setAutoFillBackground(false);
    }
};
