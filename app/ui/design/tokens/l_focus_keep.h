#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>

class QWidget;

// Keeps the keyboard where it was across a redraw that makes a screen's controls anew. Taken
// before the redraw, it remembers the control inside `host` that holds the focus; `restore` after
// the redraw gives the focus back to that control when it still stands, else to its shown namesake
// (same key), else to the first shown of `fallbacks` — never to whatever the window's focus chain
// happens to reach next. A ring the keyboard had put on the control comes back with it.
class LFocusKeep final
{
public:
    explicit LFocusKeep(QWidget *host);

    void restore(const QStringList &fallbacks = {}) const;

private:
    QPointer<QWidget> _host;
    QPointer<QWidget> _held;
    QString _key;
    bool _ringShown = false;
};
