#pragma once

#include <QString>

#include <array>

// What kind of shop the business is; it decides the defaults of a new business.
enum class BusinessType {
    grocery,
    stationery,
    pharmacy,
    clothing,
    other,
};

inline constexpr std::array<BusinessType, 5> businessTypes{BusinessType::grocery, BusinessType::stationery,
                                                           BusinessType::pharmacy, BusinessType::clothing,
                                                           BusinessType::other};

QString businessTypeKey(BusinessType type);
// A key that names no type (or a null text) reads as `other`.
BusinessType businessTypeFromKey(const QString &key);
QString businessTypeLabel(BusinessType type);
