/*
 * Paints the small boxes used inside dialogs and provides the wrapper that closes a route on Esc.
 * The note measures and paints its text with the same insets and style, so the height it reports
 * fits the lines it draws. The Esc wrapper filters the application's events while it is shown, and
 * acts only on a press in its own window while its route is the topmost.
 */
#include "ui/design/overlay/l_dialog_boxes.h"

#include "ui/design/overlay/l_overlay.h"
#include "ui/design/tokens/l_icons.h"
#include "ui/design/tokens/l_paint.h"
#include "ui/design/tokens/l_text_label.h"
#include "ui/line_icon/line_icon.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr qreal noteInsetX = 15;
constexpr qreal noteInsetY = 13;
constexpr qreal noteIcon = 18;
constexpr qreal noteGap = 11;

LTextStyle noteStyle(LTone tone)
{
    LTextStyle style;
    style.size = 13;
    style.lineHeight = 1.5;
    style.figures = LFigures::tabular;
    style.colour = QColor::fromRgba(toneColors(tone).ink);
    return style;
}

// The insets, icon and gap take 30 + 18 + 11 = 59, so a note 300 wide leaves 241 for text.
// Measuring and painting both come through here; if they differed, lines would wrap differently
// from the height reserved.
qreal noteTextWidth(qreal width)
{
    return width - 2 * noteInsetX - noteIcon - noteGap;
}

} // namespace

LNote::LNote(const QString &text, LTone tone, const QString &icon, QWidget *parent)
    : QWidget(parent)
    , _text(text)
    , _tone(tone)
    , _icon(icon.isEmpty() ? LIcons::info() : icon)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Without this flag a layout would go by the size hint alone and never ask heightForWidth(),
    // and text wrapped in a narrower note would be cut off.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QSize LNote::sizeHint() const
{
    const qreal text = naturalTextWidth(_text, noteStyle(_tone));
    // Text counts for at most 480, so the widest hint is 539; a text of 100 gives 159. Rounding up
    // keeps a fraction of a pixel from forcing a wrap.
    const int width = int(std::ceil(std::min<qreal>(text, 480) + 2 * noteInsetX + noteIcon + noteGap));
    return {width, heightForWidth(width)};
}

QSize LNote::minimumSizeHint() const
{
    // Room for the icon and 40 of text: 99 wide and 44 tall.
    return {int(2 * noteInsetX + noteIcon + noteGap + 40), int(2 * noteInsetY + noteIcon)};
}

int LNote::heightForWidth(int width) const
{
    const qreal text = layoutText(_text, noteStyle(_tone), noteTextWidth(width), 0).size.height();
    // The icon is drawn 1 below the top inset, so the content is at least 19 tall and the note at
    // least 45. Text of 58.5 gives 84.5, rounded up to 85.
    return int(std::ceil(std::max(text, noteIcon + 1) + 2 * noteInsetY));
}

void LNote::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const LToneColors colours = toneColors(_tone);
    fillRounded(painter, rect(), LRadius::control, QColor::fromRgba(colours.tint));
    paintLineIcon(painter, QRectF(noteInsetX, noteInsetY + 1, noteIcon, noteIcon), _icon,
                  QColor::fromRgba(colours.ink), 1.8);
    const qreal x = noteInsetX + noteIcon + noteGap;
    paintText(painter, QRectF(x, noteInsetY, noteTextWidth(width()), height() - 2 * noteInsetY), _text,
              noteStyle(_tone), 0);
}

LInfoBox::LInfoBox(const std::optional<QString> &caption, QWidget *child, const std::optional<QColor> &fill,
                   QWidget *parent)
    : QWidget(parent)
    , _fill(fill.value_or(QColor::fromRgba(LPalette::page)))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(18, 16, 18, 16);
    column->setSpacing(0);
    if (caption) {
        LTextStyle style;
        style.size = 10.5;
        style.weight = 700;
        style.letterSpacing = 1.05;
        style.colour = QColor::fromRgba(LPalette::muted);
        auto *label = new LTextLabel(caption->toUpper(), style, this);
        label->setMaxLines(1);
        label->setObjectName(QStringLiteral("info-box-caption"));
        column->addWidget(label, 0, Qt::AlignLeft);
        column->addSpacing(4);
    }
    if (child != nullptr) {
        // Left-aligned at its own width, unless the child asks for the whole width (a list of rows
        // whose figures stand at the right edge).
        const bool fills = (child->sizePolicy().horizontalPolicy() & QSizePolicy::ExpandFlag) != 0;
        // Expanding and MinimumExpanding carry the expand flag, Preferred does not. An empty
        // alignment lets the child fill the column's width.
        column->addWidget(child, 0, fills ? Qt::Alignment() : Qt::AlignLeft);
    }
}

void LInfoBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    fillRounded(painter, rect(), LRadius::control, _fill);
}

LDialogIcon::LDialogIcon(const QString &icon, LTone tone, qreal size, QWidget *parent)
    : QWidget(parent)
    , _icon(icon)
    , _tone(tone)
    , _size(size)
{
    // Rounded up so that a fractional tile still fits: 40.5 gets a widget of 41.
    setFixedSize(int(std::ceil(size)), int(std::ceil(size)));
}

void LDialogIcon::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const LToneColors colours = toneColors(_tone);
    fillRounded(painter, QRectF(0, 0, _size, _size), LRadius::control, QColor::fromRgba(colours.tint));
    // The icon takes half the tile and is centred; in a tile of 40 it is 20 wide and starts at 10.
    const qreal side = _size / 2;
    paintLineIcon(painter, QRectF((_size - side) / 2, (_size - side) / 2, side, side), _icon,
                  QColor::fromRgba(colours.accent), 1.8);
}

namespace {

const char *const answersEscapeProperty = "lAnswersEscape";

} // namespace

// Has to be called before the content is wrapped, because the constructor reads the mark once. For
// a dialog opened with showLDialog() that means inside the builder.
void LEscapeCloses::leaveEscapeTo(QWidget *content)
{
    content->setProperty(answersEscapeProperty, true);
}

// The child must not be null, as its mark is read before anything else.
LEscapeCloses::LEscapeCloses(QWidget *child, QWidget *parent)
    : QWidget(parent)
    , _contentAnswers(child->property(answersEscapeProperty).toBool())
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child);
}

LEscapeCloses::~LEscapeCloses()
{
    // A wrapper deleted while shown still has its filter installed, and hideEvent() of this class
    // can no longer run once its destructor has finished.
    if (_listening) {
        qApp->removeEventFilter(this);
    }
}

void LEscapeCloses::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!_listening && !_contentAnswers) {
        qApp->installEventFilter(this);
        _listening = true;
    }
}

void LEscapeCloses::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (_listening) {
        qApp->removeEventFilter(this);
        _listening = false;
    }
}

bool LEscapeCloses::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress) {
        return false;
    }
    const auto *key = static_cast<QKeyEvent *>(event);
    // Ignoring repeats means that holding Esc down closes one dialog and not a whole stack of
    // them.
    if (key->key() != Qt::Key_Escape || key->isAutoRepeat() || !isVisible()) {
        return false;
    }
    // The application filter also sees the press on its way to the QWindow, which is not a widget;
    // that pass is let through.
    const auto *target = qobject_cast<QWidget *>(watched);
    if (target == nullptr || target->window() != window()) {
        return false;
    }
    LRoute *route = LRoute::enclosing(this);
    // With two dialogs open the lower one lets the key pass, and only the upper one closes.
    if (route == nullptr || !route->isTopmost()) {
        return false;
    }
    // Closing can lead to the route's deletion, so nothing here touches the route or this widget
    // afterwards. Answering true stops the key from reaching the focused control.
    route->close();
    return true;
}
