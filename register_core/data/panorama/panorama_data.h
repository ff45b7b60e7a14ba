#pragma once

#include "data/panorama/panorama_rankings.h"

class AppDatabase;
class CustomerRepository;
class SupplierRepository;
class ReportsRepository;
class PanoramaKeptSales;
struct ReportComparison;

struct PanoramaMoney
{
    qint64 inventoryAtCost = 0;
    qint64 inventoryAtPrice = 0;
    qint64 receivable = 0;
    qint64 payable = 0;
};

struct PanoramaSlowMover
{
    QString description;
    std::optional<int> daysWithoutSale; // none: never sold
};

struct PanoramaBestAndDepartments
{
    std::vector<PanoramaSeller> best;
    std::vector<PanoramaRanked> departments;
};

// What the dashboard reads of the register besides the sales themselves.
class PanoramaData final
{
public:
    struct Stores
    {
        AppDatabase &database;
        CustomerRepository &customers;
        SupplierRepository &suppliers;
    };

    explicit PanoramaData(Stores stores);
    ~PanoramaData();

    // Kept between calls while the sales do not change; the sales from `shownFrom` on come with
    // the lines and payments the rankings read.
    const std::vector<PanoramaSale> &localSales(Timestamp now, Timestamp shownFrom);
    // Changes whenever a sale, a void or another register's history arrives.
    qint64 salesVersion();
    PanoramaBestAndDepartments bestAndDepartments(const PanoramaSalesInRange &salesInRange);
    std::vector<PanoramaSlowMover> slowMovers(Timestamp from, Timestamp to, Timestamp now);
    // Each in one query over the first products of the catalogue's list.
    PanoramaMoney money();
    // The first product of the catalogue that ran out.
    std::optional<QString> soldOut();
    // False while the business keeps no inventory: no stock figure is then on the shelf.
    bool keepsStock();
    ReportComparison compare(Timestamp from, Timestamp to);

private:
    ReportsRepository &reports();

    Stores _stores;
    std::unique_ptr<ReportsRepository> _reports;
    std::unique_ptr<PanoramaKeptSales> _localSales;
};
