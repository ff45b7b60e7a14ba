#pragma once

#include "domain/catalog/product.h"
#include "ticket/label_sheet.h"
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

// What became of a sheet of labels put out: none when the cashier cancelled the save, else the
// saved PDF's path, or an empty path for a sheet sent to a printer.
using SheetPutOut = std::optional<QString>;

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
    // The computer's page printers, asked for once as the screen opens; absent or empty leaves the
    // PDF sheet as the only page output.
    std::function<QCoro::Task<QStringList>()> pagePrinters{};
    // Puts the sheets out on the named page printer, or without a name saves them as a PDF where the
    // cashier chooses; throws UserError when it cannot. Absent: the labels go to the ticket printer only.
    // The place is where a question about replacing a file opens.
    std::function<QCoro::Task<SheetPutOut>(QPointer<QWidget> place, std::vector<SheetLabel> labels,
                                           std::optional<QString> printerName)>
        putSheet{};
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
    QCoro::Task<std::pair<QString, bool>> printOnSheets();
    QCoro::Task<> listPagePrinters();
    QWidget *outputChoice();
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
    QStringList _pagePrinters;
};
