#pragma once

#include "domain/base/json.h"

#include <QString>

#include <optional>

// A customer who may buy on store credit.
struct Customer
{
    QString id;
    QString name;
    std::optional<QString> givenNames;
    std::optional<QString> surnames;
    std::optional<QString> phone;
    std::optional<QString> taxId;
    qint64 creditLimit = 0; // 0 when none was set
    qint64 balance = 0;     // charges − payments − refunds

    // Customers saved before the name parts existed have only a name: it stands in for the given names.
    QString givenNamesOrName() const;
    QString surnamesOrEmpty() const;
    // The name a screen or ticket shows: given names and surnames when the customer has them,
    // else the stored name, which may already hold the surnames and must not get them twice.
    QString displayName() const;
    QString toString() const;

    // Both parts whole and trimmed, joined by one blank.
    static QString displayNameOf(const QString &givenNames, const QString &surnames);
};
