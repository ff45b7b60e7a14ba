#pragma once

#include "domain/suppliers/supplier_initials.h"
#include "exports/export_text.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>

// The purchasing screens write quantities with formatQuantity (exports/export_text.h): whole numbers
// bare, else at most three decimals without trailing zeros.

// An amount typed in pesos, as cents rounded half away from zero, read like every other typed
// number of the register ("12,5" is $12.50, "1,000.50" is $1,000.50); none for an empty, unreadable
// or negative text. Zero reads as 0: whoever asks decides whether zero is allowed.
std::optional<qint64> parsePesos(const QString &text);

// The background and foreground of a supplier's initials tile.
struct SupplierPalette
{
    QColor background;
    QColor foreground;

    bool operator==(const SupplierPalette &) const = default;
};

// The six pairs, in their fixed order.
const SupplierPalette &supplierPalette(int index);
// The pair of a name: the same name gets the same pair in every process.
const SupplierPalette &supplierPaletteFor(const QString &name);

// A supplier's initials on a 42-pixel rounded tile in its palette.
class SupplierAvatar final : public QWidget
{
    Q_OBJECT

public:
    SupplierAvatar(const QString &name, const SupplierPalette &palette, QWidget *parent = nullptr);

    const QString &initials() const { return _initials; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _initials;
    SupplierPalette _palette;
};
