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

// What the payment dialog answers: at least one cent, in a method, with its reference (maybe empty).
struct SupplierPaymentRequest
{
    qint64 amount = 0;
    SupplierPaymentMethod method = SupplierPaymentMethod::cash;
    QString reference;
};

// The decisions of the supplier payment dialog: the amount typed, the method, its details.
class PaySupplierLogic final
{
public:
    // Prefilled with the balance in pesos with two decimals and no separators: 950 cents gives "9.50".
    explicit PaySupplierLogic(qint64 balance);

    QString amountText;
    SupplierPaymentCapture capture;

    SupplierPaymentMethod method() const { return _method; }
    // Clears the error: it spoke of the method left.
    void chooseMethod(SupplierPaymentMethod method);
    const std::optional<QString> &error() const { return _error; }
    void clearError() { _error.reset(); }

    // The payment, or none with the error set. More than the balance is accepted.
    std::optional<SupplierPaymentRequest> submit();

private:
    SupplierPaymentMethod _method = SupplierPaymentMethod::cash;
    std::optional<QString> _error;
};
