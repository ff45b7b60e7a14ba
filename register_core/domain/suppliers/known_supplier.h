#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// A well-known distributor or maker, suggested so a new supplier's name is spelt the usual way.
struct KnownSupplier
{
    QString name;
    std::optional<QString> legalName;
    QString category;    // what it delivers
    QStringList aliases; // brands and other names people type
};

// The built-in directory, in its fixed order (the order breaks ties between suggestions).
const std::vector<KnownSupplier> &knownSupplierDirectory();

// At most four entries for a typed name: matches by name first, then by alias or legal name,
// leaving out the suppliers the business already has.
std::vector<KnownSupplier> suggestKnownSuppliers(const QString &query, const QStringList &existingNames);
