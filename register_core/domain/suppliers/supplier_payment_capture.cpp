/*
 * Describes which reference details each payment method asks for, and checks and joins what was
 * typed for them. The lists from fields() drive both missing() and reference(), so their order
 * decides which gap is reported first and how the reference reads. Texts typed for another
 * method's keys may remain, but are not used.
 */
#include "domain/suppliers/supplier_payment_capture.h"

#include <QStringList>

const std::vector<SupplierReferenceField> &SupplierPaymentCapture::fields(SupplierPaymentMethod method)
{
    // These lists are static because the function returns a reference, which must outlive the
    // call.
    static const std::vector<SupplierReferenceField> none;
    static const std::vector<SupplierReferenceField> transfer{
        {QStringLiteral("fol"), QStringLiteral("Folio o clave de rastreo"), QStringLiteral("Ej. 0291 8847"),
         true, QStringLiteral("Folio")},
        {QStringLiteral("ban"), QStringLiteral("Banco"), QStringLiteral("Ej. BBVA"), false, QString()}};
    static const std::vector<SupplierReferenceField> check{
        {QStringLiteral("num"), QStringLiteral("Número de cheque"), QStringLiteral("Ej. 0001284"), true,
         QStringLiteral("Cheque")},
        {QStringLiteral("ban"), QStringLiteral("Banco"), QStringLiteral("Ej. Banorte"), false, QString()}};
    static const std::vector<SupplierReferenceField> card{
        {QStringLiteral("aut"), QStringLiteral("Autorización o folio del voucher"),
         QStringLiteral("Ej. 483920"), true, QStringLiteral("Aut.")},
        {QStringLiteral("ult"), QString::fromUtf8("Últimos 4 dígitos"), QStringLiteral("Ej. 4421"), false,
         QStringLiteral("Term.")}};
    switch (method) {
    case SupplierPaymentMethod::transfer:
        return transfer;
    case SupplierPaymentMethod::check:
        return check;
    case SupplierPaymentMethod::card:
        return card;
    // Cash asks for no details, so missing() finds nothing and reference() is empty.
    case SupplierPaymentMethod::cash:
        break;
    }
    return none;
}

std::optional<QString> SupplierPaymentCapture::missing(SupplierPaymentMethod method) const
{
    for (const SupplierReferenceField &field : fields(method)) {
        // A key never typed reads as empty text, so it is reported just like one holding only
        // spaces.
        if (field.required && text(field.key).trimmed().isEmpty()) {
            return QStringLiteral("Falta: ") + field.label.toLower();
        }
    }
    return std::nullopt;
}

QString SupplierPaymentCapture::reference(SupplierPaymentMethod method) const
{
    QStringList parts;
    for (const SupplierReferenceField &field : fields(method)) {
        const QString typed = text(field.key).trimmed();
        // Skipped here so that an empty detail leaves neither a bare prefix nor a stray separator.
        if (typed.isEmpty()) {
            continue;
        }
        // A card payment with 483920 and 4421 reads "Aut. 483920 · Term. 4421".
        parts << (field.prefix.isEmpty() ? typed : field.prefix + QLatin1Char(' ') + typed);
    }
    return parts.join(QStringLiteral(" · "));
}
