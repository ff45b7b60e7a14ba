#pragma once

#include "domain/customer.h"
#include "domain/timestamp.h"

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
class LDataTable;
class LTextController;
class LTextLabel;
class QVBoxLayout;
class Register;

// The segments above the customers table.
enum class CustomerFilter
{
    all,
    owing,
    overdue,
    settled
};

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

// The credit customers of the shop: who owes, how much and since when.
class CustomersScreen final : public QWidget
{
    Q_OBJECT

public:
    CustomersScreen(CustomerService &service, const CurrencyCatalog &currencies, const Clock &clock,
                    QWidget *parent = nullptr);

    // Reads the customers and balances again.
    void rebuild();
    CustomerFilter filter() const { return _filter; }
    const CustomersListing &listing() const { return *_listing; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    int widthClass() const;
    void buildHeader();
    QList<QWidget *> buildRow(int row) const;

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
    int _widthClass = -1;
};

// The page of the customers module for an open register.
class CustomersModuleScreen final : public QWidget
{
    Q_OBJECT

public:
    explicit CustomersModuleScreen(Register &reg, QWidget *parent = nullptr);

    CustomersScreen *screen() const { return _screen; }

private:
    CustomersScreen *_screen;
};

// What the shell pushes for the customers module.
QWidget *customersModulePage(QWidget *context, Register &reg);
