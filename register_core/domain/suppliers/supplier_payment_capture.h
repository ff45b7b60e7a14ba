#pragma once

#include "domain/suppliers/supplier_types.h"

#include <QHash>
#include <QString>

#include <optional>
#include <vector>

// One reference detail a supplier payment asks for with its method.
struct SupplierReferenceField
{
    QString key;
    QString label;
    QString hint;
    bool required = false;
    QString prefix; // written before the text in the payment's reference; may be empty
};

// The reference details of a supplier payment, typed per method. Texts are held by key, so a
// detail two methods share (the bank of a transfer and of a check) keeps its text across a switch.
class SupplierPaymentCapture final
{
public:
    static const std::vector<SupplierReferenceField> &fields(SupplierPaymentMethod method);

    QString text(const QString &key) const { return _texts.value(key); }
    void setText(const QString &key, const QString &text) { _texts.insert(key, text); }

    // "Falta: folio o clave de rastreo" for the first required detail left blank; none when complete.
    std::optional<QString> missing(SupplierPaymentMethod method) const;
    // The filled details, each after its prefix, joined with " · ": "Folio 0291 · BBVA".
    QString reference(SupplierPaymentMethod method) const;

private:
    QHash<QString, QString> _texts;
};
