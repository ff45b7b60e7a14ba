#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class LRoute;
class QWidget;

// Routes key presses to a dialog while its layer is the topmost one, before the focused field sees
// them, so that F12 or Enter act on the dialog whichever control has the focus. The handler answers
// whether it used the key. Lives as long as the dialog.
class DialogKeys final : public QObject
{
    Q_OBJECT

public:
    using Handler = std::function<bool(int key, Qt::KeyboardModifiers modifiers)>;

    DialogKeys(QWidget &dialog, Handler handler);
    ~DialogKeys() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> _dialog;
    Handler _handler;
};
