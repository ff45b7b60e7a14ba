/*
 * Supplies the text styles, labels and small painted widgets that cash screens are assembled from.
 * The label helpers build on one style function, and the step chip measures and paints its texts
 * with that same function so its size hint agrees with its drawing. The box paints only its
 * background and leaves its contents to a vertical layout. The split row has no layout: one width
 * test decides between side by side and stacked, and both the height it reports and the placement
 * of its parts follow that test.
 */
#include "ui/cash/cash_widgets.h"

#include <QLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

LTextStyle cashText(int weight, QRgb colour, qreal size, bool numeric)
{
    LTextStyle style;
    style.size = size;
    style.weight = weight;
    style.colour = QColor::fromRgba(colour);
    if (numeric) {
        style.figures = LFigures::tabular;
        // Tightens figures in proportion to their size, so size 20 gets a spacing of -0.4.
        style.letterSpacing = -0.02 * size;
    }
    return style;
}

LTextLabel *cashLabel(const QString &text, QWidget *parent, QRgb colour)
{
    LTextStyle style = cashText(700, colour, 10.5);
    // The spacing is 9% of the 10.5 size, so the two numbers change together.
    style.letterSpacing = 0.945;
    return new LTextLabel(text.toUpper(), style, parent);
}

LTextLabel *cashLine(const QString &text, const LTextStyle &style, const QString &key, QWidget *parent)
{
    auto *label = new LTextLabel(text, style, parent);
    if (!key.isEmpty()) {
        label->setObjectName(key);
    }
    return label;
}

void clearLayout(QLayout *layout)
{
    // takeAt hands over ownership of the item and returns null once the layout is empty, which
    // ends the loop. The layout itself survives and can be filled again.
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            // Out of the tree at once, so nothing finds a replaced control; deleted once the
            // event that may be running inside it is over.
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        } else if (QLayout *child = item->layout()) {
            clearLayout(child);
        }
        // A child layout is its own item, so this also deletes that layout; it has to be emptied
        // first, or its widgets would stay behind in the parent. Spacers need nothing but this
        // delete.
        delete item;
    }
}

CashBox::CashBox(QRgb fill, QRgb border, qreal radius, QWidget *parent)
    : QWidget(parent)
    , _fill(fill)
    , _border(border)
    , _radius(radius)
    , _column(new QVBoxLayout(this))
{
    // Passing this to the layout's constructor installed it on the box, so whatever callers add
    // through column() becomes a child of the box and sits inside these margins.
    _column->setContentsMargins(16, 14, 16, 14);
    _column->setSpacing(8);
}

void CashBox::setColours(QRgb fill, QRgb border)
{
    _fill = fill;
    _border = border;
    update();
}

void CashBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A border with zero alpha means no outline at all, whatever its other colour bytes hold.
    painter.setPen(qAlpha(_border) == 0 ? QPen(Qt::NoPen) : QPen(QColor::fromRgba(_border), 1));
    painter.setBrush(QColor::fromRgba(_fill));
    // A 1 px pen is centred on its path, so the half-pixel inset keeps the whole stroke inside the
    // widget and on full pixels.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), _radius, _radius);
}

CashStepChip::CashStepChip(const QString &badge, const QString &title, const QString &subtitle,
                           CashStepLook look, std::function<void()> onTap, QWidget *parent)
    : QAbstractButton(parent)
    , _badge(badge)
    , _title(title)
    , _subtitle(subtitle)
    , _look(look)
{
    setCursor(Qt::PointingHandCursor);
    // paintEvent draws _title, not this text; setting it gives the button a label for code that
    // asks for one, such as accessibility.
    setText(title);
    // On a phone the steps share the width and cut their texts rather than widen the screen.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setMinimumWidth(56);
    // The callback may be empty, and calling an empty std::function would throw, hence the test
    // inside the handler.
    connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] {
        if (onTap) {
            onTap();
        }
    });
}

QSize CashStepChip::sizeHint() const
{
    // The wider of the two texts sets the width, measured in the sizes and weights paintEvent
    // uses; a style changed there has to change here too.
    const qreal text = std::max(naturalTextWidth(_title, cashText(700, LPalette::ink, 13)),
                                naturalTextWidth(_subtitle, cashText(500, LPalette::muted, 11)));
    // Left margin, badge, gap, text and right margin: a 100 px text asks for 164 px. paintEvent
    // then has 164 - 50 - 8 = 106 px for it, which also covers the fraction lost in the cast.
    return {static_cast<int>(12 + 28 + 10 + text + 14), 56};
}

void CashStepChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // These defaults are the pending look; the other cases override just the colours that differ.
    QRgb fill = LPalette::surface;
    QRgb badgeFill = LPalette::quietFill;
    QRgb titleColour = LPalette::ink;
    QRgb subtitleColour = LPalette::muted;
    QRgb badgeText = LPalette::secondaryText;
    switch (_look) {
    case CashStepLook::current:
        fill = LPalette::navy;
        badgeFill = LPalette::accent;
        titleColour = LPalette::surface;
        subtitleColour = LPalette::secondaryOnDark;
        badgeText = LPalette::surface;
        break;
    case CashStepLook::done:
        badgeFill = toneColors(LTone::green).accent;
        badgeText = LPalette::surface;
        subtitleColour = toneColors(LTone::green).ink;
        break;
    case CashStepLook::faded:
        titleColour = LPalette::faint;
        subtitleColour = LPalette::faint;
        break;
    case CashStepLook::pending:
        break;
    }
    painter.setPen(_look == CashStepLook::current ? QPen(Qt::NoPen)
                                                  : QPen(QColor::fromRgba(LPalette::line), 1));
    painter.setBrush(QColor::fromRgba(fill));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    const QRectF badge(12, (height() - 28) / 2.0, 28, 28);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(badgeFill));
    painter.drawEllipse(badge);
    paintText(painter, badge.adjusted(0, 6, 0, 0), _badge, cashText(800, badgeText, 12), 1, Qt::AlignHCenter);
    // QRectF's right edge is x plus width, so the texts start at 12 + 28 + 10 = 50.
    const qreal left = badge.right() + 10;
    paintText(painter, QRectF(left, 10, width() - left - 8, 18), _title, cashText(700, titleColour, 13), 1);
    paintText(painter, QRectF(left, 30, width() - left - 8, 16), _subtitle, cashText(500, subtitleColour, 11),
              1);
}

CashSplitLine::CashSplitLine(QWidget *lead, QWidget *trail, int spacing, QWidget *parent)
    : QWidget(parent)
    , _lead(lead)
    , _trail(trail)
    , _spacing(spacing)
{
    lead->setParent(this);
    trail->setParent(this);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Tells a surrounding layout that the height depends on the width; without height-for-width
    // the stacked form would not get its extra room.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

bool CashSplitLine::fitsOneLine(int width) const
{
    // A lead of 200, a spacing of 12 and a trail of 80 share a line from exactly 292 px upwards.
    return width >= _lead->sizeHint().width() + _spacing + _trail->sizeHint().width();
}

bool CashSplitLine::isOneLine() const
{
    return fitsOneLine(width());
}

namespace {

int heightIn(const QWidget *part, int width)
{
    // A part that wraps has to be asked for its height at the real width, as its size hint
    // describes another width.
    return part->hasHeightForWidth() ? part->heightForWidth(width) : part->sizeHint().height();
}

} // namespace

// Must mirror the arithmetic in place(), or parts would be cut or leave gaps. With a lead of 200,
// a spacing of 12 and a trail of 80, a width of 300 measures the lead at 208, while 250 stacks the
// parts and adds the heights and the spacing.
int CashSplitLine::heightForWidth(int width) const
{
    if (fitsOneLine(width)) {
        return std::max(heightIn(_lead, width - _spacing - _trail->sizeHint().width()),
                        _trail->sizeHint().height());
    }
    return heightIn(_lead, width) + _spacing + _trail->sizeHint().height();
}

QSize CashSplitLine::sizeHint() const
{
    const QSize lead = _lead->sizeHint();
    const QSize trail = _trail->sizeHint();
    return {lead.width() + _spacing + trail.width(), std::max(lead.height(), trail.height())};
}

QSize CashSplitLine::minimumSizeHint() const
{
    // The row can always stack, so it can shrink to the wider part's minimum rather than the sum
    // of both.
    const int width = std::max(_lead->minimumSizeHint().width(), _trail->minimumSizeHint().width());
    return {width, heightForWidth(width)};
}

void CashSplitLine::resizeEvent(QResizeEvent *)
{
    place();
}

void CashSplitLine::place()
{
    const int trailHeight = _trail->sizeHint().height();
    if (fitsOneLine(width())) {
        const int trailWidth = _trail->sizeHint().width();
        const int leadWidth = width() - _spacing - trailWidth;
        // Capping at the row's height keeps the centred lead from starting above the top edge when
        // the row is too low for it.
        const int leadHeight = std::min(height(), heightIn(_lead, leadWidth));
        _lead->setGeometry(0, (height() - leadHeight) / 2, leadWidth, leadHeight);
        _trail->setGeometry(width() - trailWidth, (height() - trailHeight) / 2, trailWidth, trailHeight);
    } else {
        const int leadHeight = heightIn(_lead, width());
        _lead->setGeometry(0, 0, width(), leadHeight);
        _trail->setGeometry(0, leadHeight + _spacing, width(), trailHeight);
    }
}
