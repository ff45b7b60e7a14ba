#pragma once

#include "domain/suppliers/supplier.h"
#include "domain/suppliers/supplier_types.h"
#include "exports/export_document.h"

#include <QDate>
#include <QString>

#include <vector>

class CurrencyCatalog;

// The suppliers a search shows: the whole list for a blank search, else those whose name or contact
// holds it (case ignored, accents kept) or whose phone, as stored, holds it.
std::vector<Supplier> suppliersShown(const std::vector<Supplier> &active, const QString &search);

// When the supplier comes next, seen from `today`: "surte hoy", "surte el lunes", "cada 15 días"…,
// after the contact's name when there is one, else starting in upper case.
QString visitPhrase(const Supplier &supplier, const QDate &today);

// One line of a supplier's account as its detail lists it: "Entrega 03/02/2025 · pagado $10.00 MXN"
// with the delivery's total, or "Pago 03/02/2025 · Efectivo" with the amount after a minus sign.
struct MovementLine
{
    QString label;
    QString amount;
};
MovementLine movementLine(const SupplierMovement &movement, const CurrencyCatalog &currencies);

// "Te surte": "1 producto", "3 productos".
QString suppliedCountText(int count);

// The shown suppliers as one table "Proveedores", for the spreadsheet and the PDF.
ExportDocument suppliersDocument(const std::vector<Supplier> &shown, const QString &search);
