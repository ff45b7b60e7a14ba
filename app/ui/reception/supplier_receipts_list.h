#pragma once

#include "session/reception_stores.h"

#include <QString>
#include <QWidget>

#include <functional>

class CurrencyCatalog;
class LDataTable;
class LTextController;
class SupplierRepository;
struct SupplierDeliverySummary;

struct Supplier;

// How the receptions list reaches the goods reception page, which the shell puts together.
struct ReceptionPages
{
    // Opens the reception of a delivery from the supplier as a new page; `recorded` is called when
    // that page closes with a recorded delivery.
    std::function<void(const Supplier &supplier, std::function<void()> recorded)> openReception{};
    // Called after a new reception was recorded and the list read again.
    std::function<void()> afterReception{};
};

// The goods receptions the purchasing module shows: newest first, found by supplier or delivery
// note, each opening its lines on a tap.
class SupplierReceiptsList final : public QWidget
{
    Q_OBJECT

public:
    SupplierReceiptsList(SupplierRepository &suppliers, const CurrencyCatalog &currencies,
                         ReceptionPages pages, QWidget *parent = nullptr);

    // Asks which active supplier the goods come from, then opens the reception page for it.
    void startReception();

    // Reads the receptions again, as after a new one was recorded.
    void redraw();
    const std::vector<SupplierDeliverySummary> &rows() const { return *_rows; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QList<QWidget *> buildRow(int row) const;
    void showReception(int row);

    SupplierRepository &_suppliers;
    const CurrencyCatalog &_currencies;
    ReceptionPages _pages;
    LTextController *_search;
    QWidget *_toolbar = nullptr;
    LDataTable *_table = nullptr;
    std::shared_ptr<std::vector<SupplierDeliverySummary>> _rows;
    int _widthClass = -1;
};
