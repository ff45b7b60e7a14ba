#pragma once

#include "domain/base/timestamp.h"
#include "domain/customers/customer.h"
#include "exports/export_document.h"
#include "services/purchase_order_channels.h"
#include "ui/customers/payment_reminder.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Clock;
class CurrencyCatalog;
class CustomerRepository;
class CustomerService;
class ExportMenuButton;
class FileSelectorPlugin;
class LDataTable;
class LRoute;
class LTextController;
class LTextLabel;
class QVBoxLayout;

// The segments above the customers table.
enum class CustomerFilter { all, owing, overdue, settled };

// A customer with a balance is overdue when one of its credit tickets is older than this.
constexpr qint64 overdueAfterSeconds = 30LL * 24 * 60 * 60;

// Which customers the table lists and which of them are overdue.
struct CustomersListing
{
    std::vector<Customer> customers;
    QSet<QString> overdueIds;
};

// A search text (trimmed) finds customers by name or phone whatever the filter; otherwise the
// filter chooses.
CustomersListing customersListed(CustomerRepository &ledger, const QString &search, CustomerFilter filter,
                                 Timestamp now);

// The status tag of a listed customer: "Vencido", "Por vencer" or "Al día".
QString customerStatus(const Customer &customer, bool overdue);

// What the customers screen needs of the rest of the register; the shell fills it. Without one
// of them its action does nothing.
struct CustomersScreenInputs
{
    // Shows a sale of this register read-only (by event id when known, else by receipt number),
    // or says that it was sold elsewhere.
    std::function<QCoro::Task<>(QWidget *context, std::optional<QString> saleEventId, QString receiptNumber)>
        openSale{};
    // Takes a payment ("Abonar", a ticket's "Abonar", or settling the balance) and records it; the
    // customer after it, or none when the cashier cancelled.
    std::function<QCoro::Task<std::optional<Customer>>(QWidget *context, Customer customer,
                                                       std::optional<QString> saleEventId, bool settle)>
        takePayment{};
    // The exports of the list and of a statement: where files are saved and the business's
    // heading, read when a file is made. Without either, the screen offers no export.
    FileSelectorPlugin *files = nullptr;
    std::function<ExportBranding()> exportBranding{};
    // Opens a payment reminder's messaging link outside the register; without it a reminder says
    // that it could not open.
    LaunchExternal launch{};
    // The messaging service's click-to-chat address that reminders' links start with.
    QString clickToChatAddress = defaultClickToChatAddress();
};

// The credit customers of the shop: who owes, how much and since when, with the detail of one
// of them beside the list on a wide window and in a side sheet otherwise.
class CustomersScreen final : public QWidget
{
    Q_OBJECT

public:
    CustomersScreen(CustomerService &service, const CurrencyCatalog &currencies, const Clock &clock,
                    CustomersScreenInputs inputs = {}, QWidget *parent = nullptr);

    // Reads the customers, balances and the detail again.
    void rebuild();
    CustomerFilter filter() const { return _filter; }
    const CustomersListing &listing() const { return *_listing; }
    std::optional<QString> viewedId() const { return _viewedId; }
    // Shows the customer's detail, as a tap on its row does.
    void view(const QString &customerId);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    int widthClass() const;
    void buildHeader();
    QList<QWidget *> buildRow(int row) const;
    // The customer the detail shows: the viewed one, else on a wide window the first listed.
    std::optional<Customer> shownCustomer();
    void rebuildDetail();
    QWidget *buildDetail(const Customer &customer, bool inSheet);
    void openSheet();
    QCoro::Task<> editCustomer(std::optional<Customer> customer);
    QCoro::Task<> takePayment(Customer customer, std::optional<QString> saleEventId, bool settle);
    QCoro::Task<> openSale(std::optional<QString> saleEventId, QString receiptNumber);
    void remind(const Customer &customer);
    bool canExport() const;
    QWidget *statementExport(const QString &customerId) const;

    CustomerService &_service;
    const CurrencyCatalog &_currencies;
    const Clock &_clock;
    LTextController *_search;
    CustomerFilter _filter = CustomerFilter::all;
    std::shared_ptr<CustomersListing> _listing;
    QVBoxLayout *_column = nullptr;
    QWidget *_header = nullptr;
    QWidget *_content = nullptr;
    LDataTable *_table = nullptr;
    QWidget *_panel = nullptr;
    QPointer<LRoute> _sheet;
    QPointer<QWidget> _sheetBody;
    CustomersScreenInputs _inputs;
    ExportMenuButton *_export = nullptr;
    std::optional<QString> _viewedId;
    int _widthClass = -1;
};

// The page of the customers module: the credit customers over the register's customer service.
class CustomersModuleScreen final : public QWidget
{
    Q_OBJECT

public:
    CustomersModuleScreen(CustomerService &service, const CurrencyCatalog &currencies, const Clock &clock,
                          CustomersScreenInputs inputs, QWidget *parent = nullptr);

    CustomersScreen *screen() const { return _screen; }

private:
    CustomersScreen *_screen;
};
