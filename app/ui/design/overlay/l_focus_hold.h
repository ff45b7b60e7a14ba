#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class LOverlay;
class LRoute;
class QWidget;
class QWindow;

// Keeps the keyboard where a person left it in one window, for every screen at once.
//
// A redraw that hides, deletes or disables the focused control lets the toolkit hand the focus to
// the next control of the window's chain (the rail's "Cerrar turno", a dialog's close button) or to
// none. The hold notices, and gives the focus back to the control's namesake (same key) that the
// redraw made, inside the same page or dialog; without one, to the control standing in its place
// among the page's Tab stops. It does so once the redraw is over, and at the latest when the next
// key reaches the window: keys typed quickly arrive together and are read before the event loop
// turns. A control a screen gave the focus to on purpose keeps it.
//
// While a dialog or side sheet stands the focus stays inside the topmost one, and one that opens
// without a focused control gives it to its first field (see focusFirstField).
class LFocusHold final : public QObject
{
    Q_OBJECT

public:
    LFocusHold(LOverlay &overlay, QWidget *window);

    // A page: a focus lost inside it is looked for and given back only inside it.
    static void markScope(QWidget *page);
    // Gives the focus back now when a redraw took it and the hold has not done so yet.
    void settle();
    // A layer closed while the control the keyboard came from was redrawn: the focus goes back to
    // that control's namesake.
    void returnAfter(const LRoute *route);
    // Puts the focus on the first field of a route that has just opened, when none inside it holds
    // the focus yet: its first text field, else its first control that is not an action, else its
    // safe answer, else its main (primary) button, else its first action that does not leave it.
    static void focusFirstField(LRoute *route);
    // The same inside a page or part of one, when nothing inside it holds the focus yet.
    static void focusFirstIn(QWidget *scope);
    // A page that opens over another as a layer does: once first shown the keyboard is in its first
    // field, and a focus a redraw takes from it is given back inside it.
    static void openOnFirstField(QWidget *page);
    // A control that only leaves its layer (a close or cancel): a layer never opens on it.
    static void markLeaving(QWidget *control);
    // The cancel of a question whose yes destroys something: the layer opens on it rather than on
    // its main button, so an Enter pressed without reading never deletes.
    static void markSafeAnswer(QWidget *control);
    // Whether the control, or what holds it inside its layer, was marked as leaving.
    static bool isLeaving(const QWidget *control);
    // Whether the control takes typing (an editable text or number field).
    static bool takesText(const QWidget *control);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Where the keyboard is: the control, its key and owner's key, the page or layer it stands in,
    // its place among that page's Tab stops, and whether the keyboard's ring was on it.
    struct Place
    {
        QPointer<QWidget> widget;
        QString key;
        QString ownerKey;
        QPointer<QWidget> scope;
        int stop = -1;
        bool ring = false;
    };

    void focusChanged(QWidget *old, QWidget *now);
    Place placeOf(QWidget *widget) const;
    void hold(QWidget *widget);
    void arm(QWidget *picked);
    bool isGoing(const QWidget *widget) const;
    QWidget *scopeOf(QWidget *widget) const;
    QWidget *returnTarget(const Place &place) const;
    QWidget *namesakeIn(const Place &place, QWidget *scope) const;
    void returnToWaiting();
    bool disabledNamesakeIn(const Place &place, QWidget *scope) const;
    void keepInsideTopRoute(QWidget *now);
    void bringBackInto(LRoute *top);
    void watchWindowHandle();
    void seekFirstFieldOf(QWidget *shown);

    LOverlay &_overlay;
    QPointer<QWidget> _window;
    Place _place;
    // A control that was disabled when the keyboard had to leave it, to go back to once enabled.
    std::optional<Place> _waiting;
    bool _armed = false;
    bool _moving = false;
    bool _escaped = false;
    bool _seeking = false;
    Qt::FocusReason _reason = Qt::OtherFocusReason;
    // How many times the focus was taken where it was put: a change while the hold settles is a
    // choice made meanwhile.
    int _holds = 0;
    QPointer<QWidget> _picked;
    QMetaObject::Connection _heldGone;
    QPointer<QWindow> _handle;
    // Per open layer: the control that last held the focus inside it, and where the keyboard was
    // when it opened.
    QHash<const QObject *, QPointer<QWidget>> _lastInRoute;
    QHash<const QObject *, Place> _before;
};
