#include "ui/design/tokens/l_focus_ring.h"

#include "ui/design/tokens/l_tokens.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFocusEvent>
#include <QPainter>
#include <QWidget>

namespace {

constexpr char radiusProperty[] = "focusRingRadius";
constexpr char insetProperty[] = "focusRingInset";
constexpr char pressableProperty[] = "focusRingPressable";
constexpr char ringKey[] = "focus-ring";
constexpr qreal ringWidth = 2;

// Drawn over the control as its topmost child, so that it scrolls, moves and clips with it.
class RingMark final : public QWidget
{
public:
    explicit RingMark(QWidget *owner)
        : QWidget(owner)
    {
        setObjectName(QString::fromLatin1(ringKey));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        follow();
    }

    void follow()
    {
        const int inset = parentWidget()->property(insetProperty).toInt();
        setGeometry(parentWidget()->rect().adjusted(inset, inset, -inset, -inset));
        raise();
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // An accent line on the edge with a white line inside it: one of the two stands out on
        // any fill, the accent-blue buttons' included.
        const QVariant asked = parentWidget()->property(radiusProperty);
        const qreal wanted = asked.isValid() ? asked.toReal() : LRadius::control;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(Qt::NoBrush);
        const struct
        {
            qreal inset;
            QRgb colour;
        } lines[] = {{ringWidth / 2, LPalette::accent}, {ringWidth * 1.5, LPalette::surface}};
        for (const auto &line : lines) {
            const QRectF edge = QRectF(rect()).adjusted(line.inset, line.inset, -line.inset, -line.inset);
            const qreal radius = std::max<qreal>(
                0, std::min({wanted - line.inset + ringWidth / 2, edge.width() / 2, edge.height() / 2}));
            painter.setPen(QPen(QColor::fromRgba(line.colour), ringWidth));
            painter.drawRoundedRect(edge, radius, radius);
        }
    }
};

bool takesRing(const QWidget *widget)
{
    return (qobject_cast<const QAbstractButton *>(widget) != nullptr
            || widget->property(pressableProperty).toBool())
           && widget->isEnabled();
}

bool fromKeyboard(Qt::FocusReason reason)
{
    return reason != Qt::MouseFocusReason && reason != Qt::ActiveWindowFocusReason
           && reason != Qt::PopupFocusReason;
}

} // namespace

LFocusRing::LFocusRing(QObject *parent)
    : QObject(parent)
{
    qApp->installEventFilter(this);
}

LFocusRing::~LFocusRing()
{
    qApp->removeEventFilter(this);
    hide();
}

void LFocusRing::setRadius(QWidget *control, qreal radius)
{
    control->setProperty(radiusProperty, radius);
}

void LFocusRing::setInset(QWidget *control, int inset)
{
    control->setProperty(insetProperty, inset);
}

void LFocusRing::setPressable(QWidget *control)
{
    control->setProperty(pressableProperty, true);
}

bool LFocusRing::isShownOn(const QWidget *control)
{
    const auto *ring =
        control->findChild<const QWidget *>(QString::fromLatin1(ringKey), Qt::FindDirectChildrenOnly);
    return ring != nullptr && ring->isVisible();
}

bool LFocusRing::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::FocusIn:
        if (watched->isWidgetType()) {
            auto *widget = static_cast<QWidget *>(watched);
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            // The window taking the keyboard hands it to the control its screen had focused
            // meanwhile; without a window manager that comes only after the screen chose it. The
            // ring stands there unless a click had put the focus on that control.
            const bool ringed =
                fromKeyboard(reason) || (reason == Qt::ActiveWindowFocusReason && widget != _clicked);
            if (reason == Qt::MouseFocusReason) {
                _clicked = widget;
            } else if (fromKeyboard(reason)) {
                _clicked.clear();
            }
            if (takesRing(widget) && ringed) {
                showOn(widget);
            } else if (widget != _owner) {
                hide();
            }
        }
        break;
    case QEvent::FocusOut:
    case QEvent::EnabledChange:
        if (watched == _owner && !_owner->hasFocus()) {
            hide();
        }
        break;
    case QEvent::Resize:
    case QEvent::ChildAdded:
        if (watched == _owner && _ring) {
            // A child added later would stand over the ring: it is raised again once the child is in.
            QMetaObject::invokeMethod(
                _ring,
                [ring = _ring] {
                    if (ring) {
                        static_cast<RingMark *>(ring.data())->follow();
                    }
                },
                Qt::QueuedConnection);
            if (event->type() == QEvent::Resize) {
                static_cast<RingMark *>(_ring.data())->follow();
            }
        }
        break;
    default:
        break;
    }
    return false;
}

void LFocusRing::showOn(QWidget *control)
{
    if (_owner == control && _ring) {
        return;
    }
    hide();
    _owner = control;
    _ring = new RingMark(control);
    _ring->show();
}

void LFocusRing::hide()
{
    if (_ring) {
        // Deleted later: the owner may be in the middle of handing out its children.
        _ring->hide();
        _ring->deleteLater();
    }
    _ring.clear();
    _owner.clear();
}
