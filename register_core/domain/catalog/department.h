#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

// A named group of products, with the margin used when prices are suggested from costs.
struct Department
{
    QString id;
    QString name;
    bool active = true;
    std::optional<qint64> marginPercent;

    bool operator==(const Department &) const = default;
};

// One row of the department list: how many products it holds.
struct DepartmentSummary
{
    QString name;
    qint64 productCount = 0;
    std::optional<qint64> marginPercent;

    bool operator==(const DepartmentSummary &) const = default;
};
