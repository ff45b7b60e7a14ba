#pragma once

#include "domain/catalog/product.h"
#include "exports/export_document.h"
#include "session/purchasing_stores.h"
#include "ui/purchasing/pay_supplier_dialog.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class FileSelectorPlugin;
class LDataTable;
class LRoute;
class LTextController;
class QHBoxLayout;
class SField;
class CatalogSqlite;

// The products a supplier form finds for a text: the active product with that code, else up to
// eight by description.
std::vector<Product> supplierProductSearch(const CatalogSqlite &catalog, const QString &text);

// What the shell hands the suppliers screen; without one, its action does nothing.
struct SuppliersScreenInputs
{
    // Cash paid to a supplier leaves the drawer: the cashier's right to withdraw, or another's PIN.
    RequireWithdrawal requireWithdrawal{};
    // Opens the goods reception from the supplier as a page; `recorded` runs once a delivery was
    // recorded there.
    std::function<void(const Supplier &supplier, std::function<void()> recorded)> receive{};
    // Where the directory's spreadsheet or PDF is saved.
    FileSelectorPlugin *files = nullptr;
    std::function<ExportBranding()> branding{};
};

// The "Proveedores" tab: the active suppliers with a search and an export, one supplier's account
// (balance, visits, products with their last cost, open orders, deliveries and payments) and its
// actions. Everything shown is read again from the stores at every redraw.
class SuppliersScreen final : public QWidget
{
    Q_OBJECT

public:
    SuppliersScreen(PurchasingStores stores, SuppliersScreenInputs inputs, QWidget *parent = nullptr);
    ~SuppliersScreen() override;

    void redraw();
    const std::vector<Supplier> &shown() const { return _shown; }
    std::optional<QString> selectedId() const { return _selectedId; }
    // Selects the supplier; on a narrow window its account opens in a side sheet.
    void open(const QString &supplierId);

    void edit(const std::optional<Supplier> &supplier);
    void pay(const Supplier &supplier);
    void receive(const Supplier &supplier);
    void deactivate(const Supplier &supplier);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    bool isWide() const;
    QList<QWidget *> buildRow(int row) const;
    QWidget *buildDetail(const Supplier &supplier, std::function<void()> onClose);
    void redrawSheet();
    QCoro::Task<> editAsync(std::optional<Supplier> supplier);
    QCoro::Task<> payAsync(Supplier supplier);
    QCoro::Task<> deactivateAsync(Supplier supplier);

    PurchasingStores _stores;
    SuppliersScreenInputs _inputs;
    LTextController *_search;
    SField *_searchField = nullptr;
    QHBoxLayout *_toolbar = nullptr;
    QWidget *_content = nullptr;
    QHBoxLayout *_row = nullptr;
    QWidget *_table = nullptr;
    QWidget *_panel = nullptr;
    std::vector<Supplier> _shown;
    std::optional<QString> _selectedId;
    QPointer<LRoute> _sheet;
    QPointer<QWidget> _sheetBody;
    QString _sheetSupplierId;
    int _wide = -1;
};
