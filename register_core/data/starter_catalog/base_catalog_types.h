#pragma once

#include "domain/base/user_error.h"

#include <QString>
#include <QtGlobal>

#include <vector>

// One product of the starter catalogue; a missing field reads as empty text.
struct BaseCatalogEntry
{
    QString code;
    QString description;
    QString department;
    QString presentation;

    bool operator==(const BaseCatalogEntry &) const = default;
};

struct BaseCatalogDepartmentCount
{
    qint64 count = 0;
    QString department;

    bool operator==(const BaseCatalogDepartmentCount &) const = default;
};

// What the starter catalogue holds, for its preview: departments by size and one telling
// product of each of the leading ones.
struct BaseCatalogSummary
{
    qint64 entryCount = 0;
    std::vector<BaseCatalogDepartmentCount> departmentCounts;
    std::vector<BaseCatalogEntry> sampleEntries;
};

// The starter catalogue file cannot be read: not gzip, cut short, too large or not UTF-8 text.
class BaseCatalogFormatError final : public UserError
{
public:
    using UserError::UserError;
};

// The catalogue id of a product seeded from the starter catalogue.
QString baseProductId(const QString &code);
