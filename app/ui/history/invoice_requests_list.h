#pragma once

#include "session/invoices_stores.h"

#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class LDataTable;
struct InvoiceRequestRow;

// The sales that asked for an invoice, newest first; read again on every draw.
class InvoiceRequestsList final : public QWidget
{
    Q_OBJECT

public:
    explicit InvoiceRequestsList(const InvoicesStores &stores, QWidget *parent = nullptr);

    void redraw();
    const std::vector<InvoiceRequestRow> &rows() const { return *_rows; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QList<QWidget *> buildRow(int row) const;
    bool isNarrow() const;

    AppDatabase &_database;
    LDataTable *_table = nullptr;
    std::shared_ptr<std::vector<InvoiceRequestRow>> _rows;
    std::optional<bool> _narrow{};
};

// The "Facturas" page the invoices tool opens: the register's invoice requests.
QWidget *makeInvoicesModule(const InvoicesStores &stores);
