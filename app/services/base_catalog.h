#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

// One product of the starter catalogue.
struct BaseCatalogEntry
{
    QString code;
    QString description;
    QString department;
    QString presentation;

    // Code and description, trimmed, are both there.
    bool isUsable() const { return !code.trimmed().isEmpty() && !description.trimmed().isEmpty(); }
    bool operator==(const BaseCatalogEntry &) const = default;
};

// The starter catalogue held in memory: its entries in file order and its number of lines.
struct BaseCatalog
{
    std::vector<BaseCatalogEntry> entries;
    qsizetype length = 0;

    bool isEmpty() const { return entries.empty(); }
};

// Reads the decompressed text of the starter catalogue file. Throws FormatError when it is not
// in the catalogue's form.
using BaseCatalogParser = std::function<BaseCatalog(const QByteArray &text)>;

// What the starter catalogue needs of the shop's own catalogue.
class StarterCatalogShop
{
public:
    virtual ~StarterCatalogShop() = default;
    // An active product has exactly this code.
    virtual bool hasActiveCode(const QString &code) = 0;
    // Adds each usable entry as an unpriced product "base-" + its trimmed code, skipping ids and
    // codes already there, in one transaction; how many were added.
    virtual int seedUnpriced(const std::vector<BaseCatalogEntry> &entries) = 0;
};
