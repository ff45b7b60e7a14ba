/*
 * Paints the small pieces the product drawer is made of and empties layouts for a rebuild. The box
 * and the tile paint only a rounded background under their child widgets, while the tab button and
 * the red row draw their own text and inherit tap handling from LTapSurface. Selection and texts
 * are fixed at construction, so a change of tab needs new buttons.
 */
#include "ui/products/product_drawer_parts.h"

#include "ui/design/signal/l_signal_figures.h"
#include "ui/design/tokens/l_text_label.h"
#include "ui/design/tokens/l_tokens.h"

#include <QLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

void clearDrawerLayout(QLayout *layout)
{
    // takeAt passes ownership of the item to this loop, hence the delete at its end.
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            // Deletion waits for the event loop, because a widget may be cleared from within its
            // own press handler. Hiding it now keeps it from showing over its replacement until
            // then.
            widget->hide();
            widget->deleteLater();
        } else if (QLayout *inner = item->layout()) {
            // Widgets in a nested layout are not owned by that layout, so they are cleared first;
            // the item is the layout itself and is deleted below.
            clearDrawerLayout(inner);
        }
        delete item;
    }
}

DrawerBox::DrawerBox(QWidget *parent)
    : QWidget(parent)
{
}

void DrawerBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()), 8, 8);
    painter.fillPath(box, QColor::fromRgba(LPalette::page));
}

DrawerTile::DrawerTile(const QString &label, const QString &value, std::optional<QColor> colour,
                       QWidget *parent)
    : QWidget(parent)
    , _value(new LTextLabel(value, LTextStyle{.size = 18,
                                              .weight = 700,
                                              .colour = colour.value_or(QColor::fromRgba(LPalette::ink)),
                                              .figures = LFigures::tabular}))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 9, 12, 10);
    column->setSpacing(2);
    column->addWidget(new LTextLabel(
        label, LTextStyle{.size = 12, .weight = 600, .colour = QColor::fromRgba(LPalette::muted)}));
    _value->setMaxLines(1);
    // The figure shrinks to the tile rather than lose its end: "$25.00 M…" told no price.
    column->addWidget(new LScaleDown(_value));
}

void DrawerTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()), 8, 8);
    painter.fillPath(box, QColor::fromRgba(LPalette::page));
}

DrawerTabButton::DrawerTabButton(const QString &text, bool selected, QWidget *parent)
    : LTapSurface(parent)
    , _text(text)
    , _selected(selected)
{
    setFixedHeight(40);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

QSize DrawerTabButton::sizeHint() const
{
    // Measured in the bold weight even when not selected, so a tab keeps its width when the
    // selection moves.
    const LTextStyle style{.size = 13.5, .weight = 700};
    return {qCeil(naturalTextWidth(_text, style)) + 4, 40};
}

void DrawerTabButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const LTextStyle style{.size = 13.5,
                           .weight = _selected ? 700 : 600,
                           .colour = QColor::fromRgba(_selected ? LPalette::ink : LPalette::muted)};
    // The text gives up the bottom two pixels, where the underline of a selected tab goes.
    paintText(painter, QRectF(rect()).adjusted(0, 0, 0, -2), _text, style, 1,
              Qt::AlignVCenter | Qt::AlignHCenter);
    if (_selected) {
        painter.fillRect(QRectF(0, height() - 2, width(), 2), QColor::fromRgba(LPalette::accent));
    }
}

DrawerDangerRow::DrawerDangerRow(const QString &text, int height, QWidget *parent)
    : LTapSurface(parent)
    , _text(text)
{
    setMinimumHeight(height);
    setCursor(Qt::PointingHandCursor);
}

void DrawerDangerRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(QRectF(0, 0, width(), 1), QColor::fromRgba(LPalette::line));
    paintText(painter, QRectF(rect()).adjusted(0, 1, 0, 0), _text,
              LTextStyle{.size = 14, .weight = 600, .colour = QColor::fromRgba(LPalette::danger)}, 1,
              Qt::AlignVCenter | Qt::AlignLeft);
}
