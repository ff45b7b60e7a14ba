/*
 * Paints a white rounded card with its shadow behind one optional child. The constructor keeps
 * room for the shadow around the caller's insets and paintEvent draws the card inside that same
 * room, so the two must go on using the one constant.
 */
#include "ui/catalog_tools/catalog_card.h"

#include "ui/design/tokens/l_paint.h"
#include "ui/design/tokens/l_tokens.h"

#include <QPainter>
#include <QVBoxLayout>

namespace {

// Room around the card for its shadow.
constexpr int cardShadowRoom = 6;
const LShadow catalogCardShadow{QColor(17, 26, 43, 24), 2, 10};

} // namespace

CatalogCard::CatalogCard(QWidget *child, QMargins insets, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("catalog-card"));
    auto *layout = new QVBoxLayout(this);
    // With the default insets the child starts 22 pixels from the left edge (16 + 6) and 20 from
    // the top (14 + 6).
    layout->setContentsMargins(insets
                               + QMargins(cardShadowRoom, cardShadowRoom, cardShadowRoom, cardShadowRoom));
    if (child != nullptr) {
        child->setAttribute(Qt::WA_TranslucentBackground);
        child->setAutoFillBackground(false);
        layout->addWidget(child);
    }
}

void CatalogCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF shape =
        QRectF(rect()).adjusted(cardShadowRoom, cardShadowRoom, -cardShadowRoom, -cardShadowRoom);
    // The shadow goes first, so that the surface covers the part of it under the card.
    paintShadow(painter, shape, radius, radius, catalogCardShadow);
    fillRounded(painter, shape, radius, QColor::fromRgba(LPalette::surface));
}
