#pragma once

#include "input/scroll_input_filter.h"

#include <QHash>
#include <QObject>
#include <QPointF>

#include <memory>

class QApplication;
class QWheelEvent;

// The application's input binding: puts the scroll-input filter in front of the toolkit's
// pointer dispatch, so every scrollable part of every screen scrolls smoothly without any change
// of its own. Made once, first of all, and owned by the application object.
class LumaroBinding final : public QObject
{
    Q_OBJECT

public:
    // The binding of this application, made on the first call.
    static LumaroBinding &ensureInitialized(QApplication &application);

    // The frame function may be replaced (tests run frames by hand); by default one frame is
    // 16 ms of the event loop.
    LumaroBinding(ScrollInputFilter::RequestFrame requestFrame, QObject *parent);

    ScrollInputFilter &scrollFilter() { return *_filter; }

    // A wheel event as the filter sees it; other events give kind `other`.
    static PointerScroll toPointerScroll(const QWheelEvent &event, QObject *target);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void dispatchDirect(const PointerScroll &scroll);

    std::unique_ptr<ScrollInputFilter> _filter;
    bool _dispatching = false;
    // Qt carries whole units: the fractions of each device's steps are kept until they add up.
    QHash<quint64, QPointF> _carry;
};
