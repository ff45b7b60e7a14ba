#pragma once

#include "domain/base/ean13.h"
#include "ticket/printer_settings.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

class CurrencyCatalog;
class QColor;
class QPainter;
class QRectF;

// A price tag for a shelf: the price large, the description, the code and the business name.
struct ShelfLabel
{
    QString description;
    qint64 price = 0; // cents
    QString code;
    QString unit; // "unit", "kg", "liter" or "service"
    QString businessName;

    // The price with " /kg" or " /L" for goods sold by weight or volume.
    QString priceText(const CurrencyCatalog &currencies) const;
    bool hasBarcode() const;
};

// The 95 modules of the code's bar pattern, true for a bar; none for an invalid code.
std::optional<std::vector<bool>> ean13Modules(const QString &code);
// Paints the code's bars in `area`: 113 modules wide, 9 of them quiet on each side.
void paintEan13(QPainter &painter, const std::vector<bool> &modules, const QRectF &area,
                const QColor &colour);
// The label at `columns` characters per line, every line centred.
QString labelText(const ShelfLabel &label, int columns, const CurrencyCatalog &currencies);

struct LabelPrintResult
{
    int printed = 0;
    int total = 0;
    std::optional<QString> error;
    // No printer is configured: the labels were written to the console, not printed.
    bool toConsole = false;

    bool operator==(const LabelPrintResult &) const = default;
};

// One label as printer bytes; `cut` is the settings' cut between labels.
QByteArray escPosLabel(const ShelfLabel &label, LabelBarcodeMode mode, EscPosCodePage codePage, bool cut,
                       PaperWidth paper, const CurrencyCatalog &currencies);
