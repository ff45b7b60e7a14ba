#pragma once

#include "domain/catalog/product.h"
#include "ui/labels/labels_logic.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

class CurrencyCatalog;
class LSearchField;
class QBoxLayout;
class QVBoxLayout;
class ThermalPrinter;

struct LabelsScreenInputs
{
    // Priced active products matching the text, at most a few hundred.
    std::function<std::vector<Product>(const QString &text)> search;
    // Gives the products new internal codes, saves them and returns them; throws when it cannot.
    std::function<std::vector<Product>(const std::vector<Product> &products)> assign;
    // Whether the acting cashier (or someone who authorises) may create products.
    std::function<QCoro::Task<bool>(QPointer<QWidget> place)> allowCreate;
    // Opens the printer's settings; absent when there is nothing to set.
    std::function<void(QWidget *context)> openPrinterSettings{};
    QString businessName{};
};

// Picks products, the copies of each label, shows one label, gives internal codes to products
// without a scannable code and prints the labels.
class LabelsScreen final : public QWidget
{
    Q_OBJECT

public:
    LabelsScreen(LabelsScreenInputs inputs, ThermalPrinter &printer, const CurrencyCatalog &currencies,
                 QWidget *parent = nullptr);

    const LabelsLogic &logic() const { return _logic; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuild();
    void rebuildList();
    QWidget *productRow(const Product &product);
    bool rowKey(QWidget *row, int key);
    QWidget *panel();
    void print();
    void assign();
    QCoro::Task<> printAsync();
    QCoro::Task<> assignAsync();

    LabelsScreenInputs _inputs;
    QPointer<ThermalPrinter> _printer;
    const CurrencyCatalog &_currencies;
    LabelsLogic _logic;
    bool _wide = true;
    LSearchField *_search = nullptr;
    QVBoxLayout *_listColumn = nullptr;
    QBoxLayout *_body = nullptr;
    QWidget *_bodyHost = nullptr;
};
