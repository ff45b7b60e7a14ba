#pragma once

#include "data/panorama/panorama_types.h"

#include <QHash>

#include <memory>

namespace SQLite {
class Database;
class Statement;
} // namespace SQLite

// Active products by id, each read once per drawing however many sale lines name it.
class PanoramaProducts final
{
public:
    struct Product
    {
        QString description;
        std::optional<QString> department;
        // The catalogue's unit key ("unit", "kg", "liter", "service").
        QString unit{};
    };

    explicit PanoramaProducts(SQLite::Database &connection);
    ~PanoramaProducts();

    // Looks these products up ahead: many of them in one pass over the active catalogue.
    void prepare(const std::vector<QString> &ids);
    std::optional<Product> find(const QString &id);

private:
    SQLite::Database &_connection;
    std::unique_ptr<SQLite::Statement> _query;
    QHash<QString, std::optional<Product>> _known;
};

// One product's lines within the sales ranked: the description of its first line, the quantities
// and the amounts summed.
struct PanoramaProductSales
{
    QString productId;
    std::optional<QString> description;
    double quantity = 0;
    qint64 amount = 0;
};

// Every product sold, in the order of its first line.
std::vector<PanoramaProductSales> panoramaProductSales(const PanoramaSalesInRange &sales);

struct PanoramaRanked
{
    QString label;
    qint64 amount = 0;
};

struct PanoramaSeller
{
    QString name;
    double quantity = 0;
    qint64 amount = 0;
    // The product's unit key; empty for a product the catalogue no longer has.
    QString unit{};
};

// Rankings over sales already cut to the period; larger amounts first, ties in order of first sale.
std::vector<PanoramaSeller> panoramaTopSellers(const std::vector<PanoramaProductSales> &sold,
                                               PanoramaProducts &products);
std::vector<PanoramaSeller> panoramaTopSellers(const PanoramaSalesInRange &sales, PanoramaProducts &products);
std::vector<PanoramaRanked> panoramaMethods(const PanoramaSalesInRange &sales);
std::vector<PanoramaRanked> panoramaMethods(const std::vector<PanoramaSale> &sales);
std::vector<PanoramaRanked> panoramaDepartments(const std::vector<PanoramaProductSales> &sold,
                                                PanoramaProducts &products);
std::vector<PanoramaRanked> panoramaDepartments(const PanoramaSalesInRange &sales,
                                                PanoramaProducts &products);
std::vector<PanoramaRanked> panoramaCashierRanking(const PanoramaReport &report);

// A line's takings: the price times the quantity in whole cents, less the discount.
qint64 panoramaLineAmount(const Json &line);
// Whole percentages of the sum, half away from zero.
std::vector<int> panoramaShares(const std::vector<PanoramaRanked> &rows);
// The filled part of each row's bar, 0 to 1 of the largest amount.
std::vector<double> panoramaBarLengths(const std::vector<PanoramaRanked> &rows);
// "3" or "1.50"
QString panoramaQuantityText(double quantity);
