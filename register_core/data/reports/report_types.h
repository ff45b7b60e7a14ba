#pragma once

#include "domain/base/timestamp.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>
#include <variant>
#include <vector>

struct MethodAmount
{
    QString method; // the payment method key as the sale recorded it
    qint64 amount = 0;
};

struct DepartmentAmount
{
    QString department;
    qint64 revenue = 0;
    qint64 profit = 0;
};

struct ProductSales
{
    QString code;
    QString description;
    QString unit;
    double quantity = 0;
    qint64 revenue = 0;
    qint64 profit = 0;
};

struct DailySales
{
    QDate day; // a local calendar day
    qint64 sales = 0;
    qint64 profit = 0;
    int tickets = 0;
};

struct SlowMover
{
    QString code;
    QString description;
    QString unit;
    double stock = 0;
    std::optional<Timestamp> lastSoldAt;
};

// The sales of the period [from, to), refunded sales at their full total.
struct SalesReport
{
    Timestamp from;
    Timestamp to;
    qint64 total = 0;
    qint64 profit = 0;
    int tickets = 0;
    std::vector<MethodAmount> byMethod;
    std::vector<DepartmentAmount> byDepartment;
    std::vector<ProductSales> products;
    std::vector<DailySales> daily;
    std::vector<SlowMover> slowMovers;

    qint64 averageTicket() const;
    QDate lastDay() const;
};

struct ReportComparison
{
    SalesReport current;
    SalesReport previous;

    // Percent change against the previous value's magnitude; absent when that was 0.
    static std::optional<double> change(qint64 current, qint64 previous);
    std::optional<double> salesChange() const { return change(current.total, previous.total); }
    std::optional<double> profitChange() const { return change(current.profit, previous.profit); }
};

enum class ColumnKind {
    text,
    integer,
    money,    // cents
    quantity, // real
    percent,  // 12.5 means +12.5 %
    date,
};

struct ReportColumn
{
    QString key;
    QString label;
    ColumnKind kind = ColumnKind::text;
};

using ReportCell = std::variant<std::monostate, QString, qint64, double, QDateTime>;

// A report as plain rows for the spreadsheet and PDF exporters.
struct ReportTable
{
    QString id;
    QString title;
    std::vector<ReportColumn> columns;
    std::vector<std::vector<ReportCell>> rows;
};
