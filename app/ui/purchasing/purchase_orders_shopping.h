#pragma once

#include "ui/purchasing/purchase_orders_screen.h"
#include "ui/purchasing/purchase_orders_shopping_logic.h"

#include <QWidget>

#include <vector>

class LDataTable;
class LTextLabel;
class QHBoxLayout;
class QScrollArea;
class QVBoxLayout;

// "Por pedir": what to order, one card per supplier with its total and the button that makes the
// order, and below every product with its quantity stepper.
class ShoppingListTab final : public QWidget
{
    Q_OBJECT

public:
    explicit ShoppingListTab(const PurchasingStores &stores, QWidget *parent = nullptr);

    const ShoppingListLogic &logic() const { return _logic; }
    // Reads the list and the costs again and redraws everything.
    void rebuild();
    // One more or one less of a product: only the quantities, the costs and the card totals redraw.
    void step(const QString &productId, int delta);
    // Makes the draft order of one supplier's group.
    void orderGroup(std::size_t group);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildCards();
    void showTable();
    void showCardTotals();
    QList<QWidget *> buildRow(int row);
    int cardWidth() const;

    PurchasingStores _stores;
    ShoppingListLogic _logic;
    std::vector<QString> _visitPhrases;
    QVBoxLayout *_column;
    QScrollArea *_strip = nullptr;
    std::vector<QWidget *> _cards;
    std::vector<LTextLabel *> _cardTotals;
    LDataTable *_table = nullptr;
    int _widthClass = -1;
};
