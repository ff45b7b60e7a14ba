#include "ui/design/overlay/l_toast.h"

#include "ui/design/buttons/l_button_base.h"
#include "ui/design/overlay/l_overlay.h"
#include "ui/design/tokens/l_focus_keep.h"
#include "ui/design/tokens/l_icons.h"
#include "ui/design/tokens/l_paint.h"
#include "ui/design/tokens/l_text_label.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include <cmath>

namespace {

const QString hostName = QStringLiteral("l-toast-host");
constexpr int toastMaxWidth = 560;
constexpr int shadowMargin = 40;
// The toast's distance from the window's foot, or from its head when it steps aside.
constexpr int toastEdge = 28;

LTextStyle messageStyle()
{
    LTextStyle style;
    style.size = 14;
    style.weight = 700;
    style.lineHeight = 1.4;
    style.figures = LFigures::tabular;
    return style;
}

LTextStyle actionStyle()
{
    LTextStyle style;
    style.size = 14;
    style.weight = 700;
    style.colour = QColor::fromRgba(LPalette::accent);
    return style;
}

// The toast's tinted icon tile.
class ToastTile final : public QWidget
{
public:
    explicit ToastTile(LTone tone)
        : _tone(tone)
    {
        setFixedSize(32, 32);
        setObjectName(QStringLiteral("toast-icon"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const LToneColors colours = toneColors(_tone);
        fillRounded(painter, rect(), LRadius::toastTile, QColor::fromRgba(colours.tint));
        paintLineIcon(painter, QRectF(7.5, 7.5, 17, 17), toastIcon(_tone), QColor::fromRgba(colours.accent),
                      1.9);
    }

private:
    LTone _tone;
};

// The toast's text button: the action's label in the accent colour.
class ToastActionButton final : public LButtonBase
{
public:
    ToastActionButton(const LToastAction &action, std::function<void()> press)
        : LButtonBase(nullptr)
        , _label(action.label)
    {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        applyIdentity(action.key, action.label, std::move(press));
    }

    QSize sizeHint() const override
    {
        return {int(std::ceil(naturalTextWidth(_label, actionStyle()) + 24)), 40};
    }

protected:
    std::pair<QColor, QColor> targetColours() const override
    {
        const QColor accent = QColor::fromRgba(LPalette::accent);
        return {stateOverlay(state(), accent, 0.08, 0.12), accent};
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        fillRounded(painter, rect(), LRadius::control, shownFill());
        const LTextStyle style = actionStyle();
        const qreal box = style.lineBox();
        paintText(painter, QRectF(12, (height() - box) / 2, width() - 24, box), _label, style, 1);
    }

private:
    QString _label;
};

// Draws the toast's two soft shadows around the card; it never takes a tap.
class ToastShadow final : public QWidget
{
public:
    explicit ToastShadow(QWidget *parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const QRectF card = QRectF(rect()).adjusted(shadowMargin, shadowMargin, -shadowMargin, -shadowMargin);
        paintShadow(painter, card, LRadius::control, LRadius::control,
                    {withOpacity(LPalette::ink, 0.04), 1, 2});
        paintShadow(painter, card, LRadius::control, LRadius::control,
                    {withOpacity(LPalette::ink, 0.05), 8, 24});
    }
};

// Holds one toast on the overlay: its timer, its shadow and its dismissal.
class ToastHost final : public QWidget
{
public:
    ToastHost(LOverlay &overlay, const QString &message, LTone tone, std::chrono::milliseconds duration,
              std::optional<LToastAction> action)
        : _overlay(&overlay)
        , _shadow(new ToastShadow(overlay.window()))
    {
        setObjectName(hostName);
        if (action) {
            // The action first takes the toast away, then runs once.
            action->onPressed = [this, run = action->onPressed] {
                dismiss();
                if (run) {
                    run();
                }
            };
        }
        _toast = new LToast(message, tone, std::move(action), this);
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(_toast);
        QPointer<ToastHost> alive(this);
        _timer = overlay.timers()(duration, [alive] {
            if (alive) {
                alive->dismiss();
            }
        });
    }

    // The shadow is the window's child too: the window may already have deleted it.
    ~ToastHost() override { delete _shadow.data(); }

    QWidget *shadow() const { return _shadow; }

    // At the foot of the window; at its head instead when the foot would hide more of the controls
    // of the dialog on top (its buttons sit at its foot on a short window).
    QRect placement(QSize window) const
    {
        const int band = std::max(0, window.width() - 32);
        const int width = std::min({toastMaxWidth, band, _toast->sizeHint().width()});
        const int height = _toast->heightForWidth(width);
        const QRect foot((window.width() - width) / 2, window.height() - toastEdge - height, width, height);
        const QRect head(foot.x(), toastEdge, width, height);
        return controlsCoveredBy(head) < controlsCoveredBy(foot) ? head : foot;
    }

    int controlsCoveredBy(const QRect &place) const
    {
        LRoute *top = _overlay ? _overlay->topmost() : nullptr;
        if (top == nullptr) {
            return 0;
        }
        int covered = 0;
        for (QWidget *control : lTabStopsInLayoutOrder(top)) {
            const QRect at(control->mapTo(_overlay->window(), QPoint()), control->size());
            covered += at.intersects(place) ? 1 : 0;
        }
        return covered;
    }

    // Removes the toast when it is still the one on screen; a replaced toast is already gone.
    void dismiss()
    {
        if (_dismissed) {
            return;
        }
        _dismissed = true;
        _timer.reset();
        hide();
        if (_shadow) {
            _shadow->hide();
        }
        deleteLater();
    }

private:
    QPointer<LOverlay> _overlay;
    QPointer<ToastShadow> _shadow;
    LToast *_toast = nullptr;
    std::unique_ptr<LTimerHandle> _timer;
    bool _dismissed = false;
};

} // namespace

const QString &toastIcon(LTone tone)
{
    switch (tone) {
    case LTone::green:
        return LIcons::check();
    case LTone::amber:
    case LTone::red:
        return LIcons::warning();
    case LTone::neutral:
    case LTone::blue:
        break;
    }
    return LIcons::info();
}

LToast::LToast(const QString &message, LTone tone, std::optional<LToastAction> action, QWidget *parent)
    : QWidget(parent)
    , _message(message)
    , _tone(tone)
{
    setObjectName(QStringLiteral("toast"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 20, 12);
    row->setSpacing(12);
    row->addWidget(new ToastTile(tone), 0, Qt::AlignVCenter);
    auto *text = new LTextLabel(message, messageStyle());
    text->setObjectName(QStringLiteral("toast-message"));
    row->addWidget(text, 1, Qt::AlignVCenter);
    if (action) {
        auto *button = new ToastActionButton(*action, action->onPressed);
        row->addWidget(button, 0, Qt::AlignVCenter);
    }
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void LToast::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    fillRounded(painter, rect(), LRadius::control, QColor::fromRgba(LPalette::surface));
}

void LToast::mousePressEvent(QMouseEvent *event)
{
    // A tap on the card does nothing, and it does not fall through to the screen either.
    event->accept();
}

void showLToast(QWidget *context, const QString &message, LTone tone, std::chrono::milliseconds duration,
                std::optional<LToastAction> action)
{
    LOverlay *overlay = LOverlay::of(context);
    if (overlay == nullptr) {
        return;
    }
    for (QWidget *entry : overlay->entries()) {
        if (auto *current = dynamic_cast<ToastHost *>(entry)) {
            current->dismiss();
        }
    }
    auto *host = new ToastHost(*overlay, message, tone, duration, std::move(action));
    QPointer<ToastHost> alive(host);
    overlay->addEntry(host->shadow(), [alive](QSize window) {
        return alive ? alive->placement(window).adjusted(-shadowMargin, -shadowMargin, shadowMargin,
                                                         shadowMargin)
                     : QRect();
    });
    overlay->addEntry(host, [alive](QSize window) { return alive ? alive->placement(window) : QRect(); });
    // The action is the next Tab stop from where the keyboard is: floating above the window, it
    // would otherwise come last in its focus chain, where Tab never arrives.
    QWidget *focus = QApplication::focusWidget();
    if (auto *button = host->findChild<ToastActionButton *>();
        button != nullptr && focus != nullptr && focus->window() == overlay->window()) {
        QWidget::setTabOrder(focus, button);
    }
}
