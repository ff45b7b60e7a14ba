#pragma once

#include "ui/design/tokens/l_tokens.h"

#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

// The one button a toast may carry; key names the button ("after-sale-" and the action's id).
struct LToastAction
{
    QString key{};
    QString label{};
    std::function<void()> onPressed{};
};

// Shows a short message at the bottom of the context's window, above every screen and dialog,
// replacing the toast on screen; it goes by itself after the duration. Returns at once; with no
// overlay on the context's window it shows nothing.
void showLToast(QWidget *context, const QString &message, LTone tone = LTone::neutral,
                std::chrono::milliseconds duration = std::chrono::seconds(3),
                std::optional<LToastAction> action = std::nullopt);

// The icon a toast shows for a tone.
const QString &toastIcon(LTone tone);

// The visible card of a toast.
class LToast final : public QWidget
{
    Q_OBJECT

public:
    LToast(const QString &message, LTone tone, std::optional<LToastAction> action, QWidget *parent = nullptr);

    const QString &message() const { return _message; }
    LTone tone() const { return _tone; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QString _message;
    LTone _tone;
};
