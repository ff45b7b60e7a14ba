#pragma once

#include "ui/design/tokens/l_timer.h"

#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <functional>

class LOverlay;

// One modal layer of the overlay: a tinted barrier over the whole window with its content on top.
// It closes once, with a result or with none (an invalid QVariant).
class LRoute final : public QWidget
{
    Q_OBJECT

public:
    ~LRoute() override;

    // Closes the route with the result; a route closes only once.
    void close(const QVariant &result = {});
    bool isClosed() const { return _closed; }
    bool isTopmost() const;
    bool barrierDismissible() const { return _barrierDismissible; }
    QColor barrierColour() const { return _barrier; }
    QWidget *content() const { return _content; }

    // The route a control stands in, or none.
    static LRoute *enclosing(const QWidget *inside);

signals:
    void closed(const QVariant &result);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    friend class LOverlay;
    LRoute(LOverlay &overlay, QWidget *window, QColor barrier, bool barrierDismissible);
    void setContent(QWidget *content);

    QPointer<LOverlay> _overlay;
    QColor _barrier;
    bool _barrierDismissible;
    bool _closed = false;
    QPointer<QWidget> _content;
    QPointer<QWidget> _focusBefore;
};

// The layer above a window's screens: modal routes (dialogs, side sheets) stacked in order, and
// above all of them the floating entries (the toast). Esc closes the topmost dismissible route.
class LOverlay final : public QObject
{
    Q_OBJECT

public:
    // The overlay of the window a control stands in, or none.
    static LOverlay *of(const QWidget *context);
    // The window's overlay, made on first use.
    static LOverlay *install(QWidget *window);

    // Puts a route on top with the content the builder makes filling it; the content closes the
    // route it was built for with LRoute::close.
    LRoute *push(const std::function<QWidget *(LRoute &)> &build, const QColor &barrier,
                 bool barrierDismissible);
    LRoute *topmost() const;
    QList<LRoute *> routes() const;

    // A floating entry above every route, placed by its placement from the window's size.
    void addEntry(QWidget *entry, std::function<QRect(QSize)> placement);
    void placeEntries();
    // The floating entries, bottom to top.
    QList<QWidget *> entries() const;

    QWidget *window() const { return _window; }
    const LTimerFactory &timers() const { return _timers; }
    void setTimers(LTimerFactory timers) { _timers = std::move(timers); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit LOverlay(QWidget *window);
    friend class LRoute;
    void removeRoute(LRoute *route);
    void raiseEntries();

    struct Entry
    {
        QPointer<QWidget> widget;
        std::function<QRect(QSize)> placement;
    };

    QWidget *_window;
    QList<QPointer<LRoute>> _routes;
    QList<Entry> _entries;
    LTimerFactory _timers;
};
