#pragma once

#include "domain/catalog/product.h"
#include "ui/sale/rail/quick_cash_panel.h"

#include <QWidget>

#include <optional>
#include <vector>

class CartLines;
class LTextLabel;
class QVBoxLayout;
class SaleActions;
class SDense;

// What the cart header shows.
struct CartHeaderView
{
    bool empty = true;
    QString pieces{};
    bool hold = false;
    int held = 0;
    bool resume = false;
    bool changePrice = false;
    bool clear = false;

    bool operator==(const CartHeaderView &) const = default;
};

// One cell of the function row; the action itself is looked up by id when tapped.
struct CartFunctionCell
{
    QString id{};
    QString label{};
    QString icon{};
    std::optional<QString> keyHint{};
    bool lit = false;
    bool enabled = false;

    bool operator==(const CartFunctionCell &) const = default;
};

struct CartCustomerView
{
    QString name{};
    std::optional<QString> balance{};
    bool picks = false;

    bool operator==(const CartCustomerView &) const = default;
};

struct CartFigure
{
    QString label{};
    QString amount{};
    QRgb colour = 0;
    QString key{};

    bool operator==(const CartFigure &) const = default;
};

// The cart side of the sale screen: header, function row, customer row, ticket lines (newest
// first), companion hint, note and the footer with the totals and the charge button. Short windows
// scroll it as one column. The panel and its parts are kept across redraws: `refresh` remakes only
// the parts whose content changed, so a scan into a long cart costs one row and the totals.
class SaleCartPanel final : public QWidget
{
    Q_OBJECT

public:
    SaleCartPanel(SaleActions &sale, const SDense &dense, bool tall, QWidget *parent = nullptr);

    void refresh();

private:
    // A part of the column and what it showed when it was made; an absent part is a hidden stand-in.
    template <typename View> struct Part
    {
        QWidget *widget = nullptr;
        std::optional<View> view;
    };

    template <typename View, typename Build>
    void keep(Part<View> &part, std::optional<View> view, Build build);
    void refreshLines();
    // Every scan changes the count of pieces and the figures: their texts are shown on the labels
    // already there when nothing else changed, so the header and the footer are not made again.
    bool retextHeader(const CartHeaderView &view);
    bool retextFigures(const std::vector<CartFigure> &rows);

    CartHeaderView headerView() const;
    std::vector<CartFunctionCell> functionCells() const;
    std::optional<CartCustomerView> customerView() const;
    std::optional<Product> pairProduct() const;
    std::optional<QString> noteText() const;
    std::vector<CartFigure> figures() const;
    QuickCashView cashView() const;

    QWidget *buildHeader(const CartHeaderView &view);
    QWidget *buildFunctionRow(const std::vector<CartFunctionCell> &cells);
    QWidget *buildCustomerRow(const CartCustomerView &view);
    QWidget *buildPairHint(const Product &product);
    QWidget *buildFigures(const std::vector<CartFigure> &rows);

    SaleActions &_sale;
    bool _desk;
    bool _phone;
    bool _keys;
    int _control;
    bool _tall;
    QVBoxLayout *_column;
    QVBoxLayout *_footer = nullptr;
    Part<CartHeaderView> _header;
    Part<std::vector<CartFunctionCell>> _functions;
    Part<CartCustomerView> _customer;
    QWidget *_lines = nullptr;
    CartLines *_rows = nullptr;
    Part<QString> _pair;
    Part<QString> _note;
    Part<std::vector<CartFigure>> _figures;
    LTextLabel *_piecesText = nullptr;
    std::vector<std::pair<LTextLabel *, LTextLabel *>> _figureTexts;
    QuickCashPanel *_cash = nullptr;
    std::optional<QuickCashView> _cashView;
};
