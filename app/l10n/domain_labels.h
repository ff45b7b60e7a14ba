#pragma once

#include <QString>

class AppLocalizations;
enum class BusinessType;
enum class CashierPermission;
enum class CashierRole;
enum class PaymentMethod;

// The domain's names as people read them, in the language of the catalogue they are asked of.
QString permissionLabel(const AppLocalizations &l10n, CashierPermission permission);
QString paymentMethodLabel(const AppLocalizations &l10n, PaymentMethod method);
QString businessTypeLabel(const AppLocalizations &l10n, BusinessType type);
QString roleLabel(const AppLocalizations &l10n, CashierRole role);
