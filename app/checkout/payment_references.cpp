/*
 * Describes which references each non-cash payment method asks for, and turns the typed texts into
 * one reference line or a list of what is missing. Everything runs off one constant table keyed by
 * method: referenceFields looks the method up, and the other two functions walk its fields in
 * table order, finding each text by the field's key. Both trim before testing, so a text of spaces
 * counts as blank in either.
 */
#include "checkout/payment_references.h"

#include <map>

namespace {

using Fields = std::vector<ReferenceField>;

const std::map<QString, Fields> &fieldTable()
{
    // Built on the first call and kept for the whole run, so references into it stay valid. Each
    // entry gives key, label, hint, required and short label. Keys are unique only within a
    // method: "fol" serves both transfer and voucher, so texts kept across a change of method
    // would be found again.
    static const std::map<QString, Fields> table{
        {QStringLiteral("card"),
         {{QStringLiteral("aut"), QStringLiteral("Autorización o folio del voucher"),
           QStringLiteral("Ej. 483920"), true, QStringLiteral("Aut.")},
          {QStringLiteral("ult"), QStringLiteral("Últimos 4 dígitos"), QStringLiteral("Ej. 4421"), false,
           QStringLiteral("Term.")}}},
        {QStringLiteral("transfer"),
         {{QStringLiteral("fol"), QStringLiteral("Folio o clave de rastreo"), QStringLiteral("Ej. 0291 8847"),
           true, QStringLiteral("Folio")},
          {QStringLiteral("nom"),
           QStringLiteral("Nombre de quien transfiere"),
           QStringLiteral("Como aparece en el banco"),
           true,
           {}},
          {QStringLiteral("ban"), QStringLiteral("Banco"), QStringLiteral("Ej. BBVA"), false, {}}}},
        {QStringLiteral("voucher"),
         {{QStringLiteral("fol"), QStringLiteral("Folio del vale"), QStringLiteral("Ej. V-20491"), true,
           QStringLiteral("Folio")},
          {QStringLiteral("emi"), QStringLiteral("Emisor"), QStringLiteral("Ej. Edenred"), true, {}}}},
        {QStringLiteral("check"),
         {{QStringLiteral("num"), QStringLiteral("Número de cheque"), QStringLiteral("Ej. 0001284"), true,
           QStringLiteral("Cheque")},
          {QStringLiteral("ban"), QStringLiteral("Banco"), QStringLiteral("Ej. Banorte"), true, {}},
          {QStringLiteral("nom"),
           QStringLiteral("Nombre del titular"),
           QStringLiteral("Como aparece en el cheque"),
           true,
           {}}}},
        {QStringLiteral("credit"),
         {{QStringLiteral("rec"), QStringLiteral("Quién recibe"),
           QStringLiteral("Nombre de quien se lleva la mercancía"), true, QStringLiteral("Recibe")}}}};
    return table;
}

} // namespace

const std::vector<ReferenceField> &referenceFields(const QString &methodKey)
{
    // Static because the function returns a reference; a local vector would be gone by the time
    // the caller reads it.
    static const Fields none;
    const auto found = fieldTable().find(methodKey);
    return found == fieldTable().end() ? none : found->second;
}

QString paymentReference(const QString &methodKey, const ReferenceTexts &texts)
{
    QStringList pieces;
    for (const ReferenceField &field : referenceFields(methodKey)) {
        const QString text = texts.value(field.key).trimmed();
        if (text.isEmpty()) {
            continue;
        }
        // A card with "483920" and "4421" gives "Aut. 483920 · Term. 4421"; a field without a
        // short label, such as the bank, adds its text alone.
        pieces << (field.shortLabel.isEmpty() ? text : field.shortLabel + QLatin1Char(' ') + text);
    }
    return pieces.join(QStringLiteral(" · "));
}

QStringList missingReferences(const QString &methodKey, const ReferenceTexts &texts)
{
    QStringList missing;
    for (const ReferenceField &field : referenceFields(methodKey)) {
        // Optional fields are passed over: a transfer with only its folio filled reports "nombre
        // de quien transfiere" but not the bank.
        if (field.required && texts.value(field.key).trimmed().isEmpty()) {
            missing << field.label.toLower();
        }
    }
    return missing;
}
