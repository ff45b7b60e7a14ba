#pragma once

#include <QScrollArea>

#include <optional>
#include <vector>

class QVBoxLayout;
class SaleActions;
class SDense;

// The empty cart's invitation to scan the first product.
QWidget *buildEmptyCart();

// What one ticket line shows; a row is made again only when this changes.
struct CartLineView
{
    int index = 0;
    QString description{};
    QString unitPrice{};
    QString quantity{};
    std::optional<QString> gross{};
    QString amount{};
    std::optional<QString> promotion{};
    QString promotionAmount{};
    std::optional<QString> discount{};
    QString discountAmount{};
    bool selected = false;
    bool blocked = false;
    bool changePrice = false;

    bool operator==(const CartLineView &) const = default;
};

// The ticket lines, newest first (row 0 on screen is the cart's last line), each keyed by its cart
// index. The rows are kept across redraws: a scan remakes the one row whose line changed and adds
// the row of a new line; rows further down are made as they scroll into view.
class CartLines final : public QScrollArea
{
    Q_OBJECT

public:
    CartLines(SaleActions &sale, bool desk, QWidget *parent = nullptr);

    // Brings the rows in line with the cart and the screen's last pricing.
    void refresh();

private:
    struct Slot
    {
        QWidget *row = nullptr;
        CartLineView view;
    };

    CartLineView viewOf(int index) const;
    QWidget *rowFor(const CartLineView &view);
    void buildMore(int howMany);
    // Brings the selected line's row into view, in this list and in any scroll area around it.
    void showSelected();

    SaleActions &_sale;
    bool _desk;
    QVBoxLayout *_column;
    // By cart index; rows not yet scrolled into view are empty slots.
    std::vector<Slot> _slots;
    int _built = 0;
    std::optional<int> _shownSelection;
};
