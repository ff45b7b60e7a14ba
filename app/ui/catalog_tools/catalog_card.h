#pragma once

#include <QMargins>
#include <QWidget>

// The white rounded card in which the catalogue tools show their lists and panels. Its child stands
// on a transparent background, so row highlights show on the card.
class CatalogCard final : public QWidget
{
    Q_OBJECT

public:
    explicit CatalogCard(QWidget *child, QMargins insets = {16, 14, 16, 14}, QWidget *parent = nullptr);

    static constexpr qreal radius = 12;

protected:
    void paintEvent(QPaintEvent *event) override;
};
