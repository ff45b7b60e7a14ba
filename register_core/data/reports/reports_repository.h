#pragma once

#include "data/reports/report_types.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <vector>

class AppDatabase;

namespace SQLite {
class Database;
}

// The sales report of a period, computed straight from this register's sale events and the
// catalogue. Voided sales count nowhere; refunded sales count at their full total.
class ReportsRepository final
{
public:
    explicit ReportsRepository(AppDatabase &database);

    // Throws TypeError when a sale of the period lacks a value the report needs.
    SalesReport report(Timestamp from, Timestamp to, int slowMoverCount);
    // The `count` active products, services aside, that did not leave the shelf in [from, to): no sale
    // sold them, on their own or inside a kit. Never sold first, then the longest idle, then the most
    // in stock, then by description.
    std::vector<SlowMover> slowMovers(Timestamp from, Timestamp to, int count);
    // The period against the one of equal length just before it.
    ReportComparison compare(Timestamp from, Timestamp to);

    static std::vector<ReportTable> toTables(const SalesReport &report);
    static ReportTable toTable(const ReportComparison &comparison);

private:
    struct CatalogProduct
    {
        QString code;
        QString description;
        QString unit;
        std::optional<QString> department;
    };

    QSet<QString> voidedSaleIds();
    QHash<QString, CatalogProduct> products();

    SQLite::Database &_db;
};
