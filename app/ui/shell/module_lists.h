#pragma once

#include "domain/timestamp.h"

#include <QString>
#include <QWidget>

#include <functional>

class CurrencyCatalog;
class LDataTable;
class LTextController;
class SupplierRepository;
struct SupplierDeliverySummary;

// "3 mar · 12:05 a. m.": the local date and time of a row in the module lists.
QString listDate(const Timestamp &time);

// The goods receptions the purchasing module shows: newest first, found by supplier or delivery
// note, each opening its lines on a tap.
class SupplierReceiptsList final : public QWidget
{
    Q_OBJECT

public:
    SupplierReceiptsList(SupplierRepository &suppliers, const CurrencyCatalog &currencies,
                         std::function<void()> startReception, QWidget *parent = nullptr);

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
    std::function<void()> _startReception;
    LTextController *_search;
    QWidget *_toolbar = nullptr;
    LDataTable *_table = nullptr;
    std::shared_ptr<std::vector<SupplierDeliverySummary>> _rows;
    int _widthClass = -1;
};
