#pragma once

#include "data/starter_catalog/base_catalog_types.h"
#include "services/unpriced_product.h"

#include <QString>

#include <optional>

// The decisions of the unknown-code dialog, apart from its pixels: which layout it shows, what its
// fields read as, and the draft its two buttons hand back.
class UnknownCodeForm final
{
public:
    UnknownCodeForm(std::optional<BaseCatalogEntry> entry, bool wholesale, bool inventory);

    // An entry of the starter catalogue (or the unpriced product itself) is shown as found: only
    // the price is asked.
    bool isKnown() const { return _entry.has_value(); }
    const std::optional<BaseCatalogEntry> &entry() const { return _entry; }
    bool offersExtras() const { return !isKnown() && (_wholesale || _inventory); }
    QString extrasLabel() const;
    bool wholesale() const { return _wholesale; }
    bool inventory() const { return _inventory; }

    QString name;
    QString price;
    QString cost;
    QString wholesalePrice;
    QString wholesaleFrom;
    QString minStock;
    std::optional<QString> department;
    bool extrasOpen = false;

    const std::optional<QString> &error() const { return _error; }
    // Editing the name or the price takes the complaint away.
    void clearError() { _error.reset(); }

    // The draft of both buttons, or none with the complaint set; the fields stay as typed.
    std::optional<UnknownCodeDraft> draft();

    // What the dialog answers: none while a field is refused.
    std::optional<UnknownCodeResult> finish(bool save);

private:
    std::optional<BaseCatalogEntry> _entry;
    bool _wholesale;
    bool _inventory;
    std::optional<QString> _error;
};

// An amount field in cents; anything that is not a positive amount is 0.
qint64 typedCents(const QString &text);
// A quantity field; anything that does not read as a finite number is 0.
double fieldQuantity(const QString &text);
