#pragma once

#include "domain/base/json.h"
#include "domain/suppliers/supplier_types.h"

#include <QDate>
#include <QString>

#include <optional>
#include <vector>

// The fields of a delivery line to change; what is not given stays.
struct SupplierDeliveryLineChanges
{
    std::optional<double> quantity = std::nullopt;
    std::optional<qint64> unitCost = std::nullopt;
    std::optional<QDate> expiresAt = std::nullopt;
    bool clearExpiry = false; // wins over expiresAt
    std::optional<QString> lotCode = std::nullopt;
};

// Goods received of one product at one cost.
struct SupplierDeliveryLine
{
    QString productId;
    QString description;
    double quantity = 0;
    qint64 unitCost = 0;
    std::optional<QDate> expiresAt;
    std::optional<QString> lot;

    qint64 amount() const;
    SupplierDeliveryLine copyWith(const SupplierDeliveryLineChanges &changes) const;

    static SupplierDeliveryLine fromJson(const Json &object);
    Json toJson() const;
};

// The delivery being captured on the receiving screen.
class DeliveryDraft final
{
public:
    explicit DeliveryDraft(QString supplierId, std::vector<SupplierDeliveryLine> lines = {});

    const QString &supplierId() const { return _supplierId; }
    const std::vector<SupplierDeliveryLine> &lines() const { return _lines; }
    const std::optional<QString> &reference() const { return _reference; }
    void setReference(std::optional<QString> reference) { _reference = std::move(reference); }

    // The same product at the same cost grows its line; at another cost it gets a line of its own.
    void add(const SupplierDeliveryLine &line);
    void updateAt(std::size_t index, double quantity, qint64 unitCost);
    // No date clears the expiry; no lot code leaves an empty lot, which is not sent.
    void setExpiryAt(std::size_t index, const std::optional<QDate> &expiresAt,
                     const std::optional<QString> &lotCode);
    void removeAt(std::size_t index);

    qint64 total() const;

private:
    QString _supplierId;
    std::vector<SupplierDeliveryLine> _lines;
    std::optional<QString> _reference;
};
