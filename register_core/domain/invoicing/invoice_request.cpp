/*
 * Holds the fixed lists an invoice form chooses from and checks and writes the receiver's data.
 * InvoiceReceiver::validate cleans the RFC, matches its shape, then uses its length to tell a
 * person from a company and tests the regime against that. The toPayload methods apply the same
 * cleaning again but do not validate, so a caller has to run validate first if only valid data may
 * be written.
 */
#include "domain/invoicing/invoice_request.h"

#include <QRegularExpression>

namespace {

// Expects text already passed through normalizeTaxId, since lower case, blanks and dashes do not
// match. Three or four letters plus nine more characters give a length of 12 or 13. The pattern is
// static so that it is built only once.
const QRegularExpression &rfcPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^[A-ZÑ&]{3,4}[0-9]{6}[A-Z0-9]{3}$"));
    return pattern;
}

// The generic RFC of the general public cannot receive an invoice of its own.
constexpr const char *publicTaxId = "XAXX010101000";
constexpr int personTaxIdLength = 13;
constexpr int companyTaxIdLength = 12;

bool isListed(const std::vector<InvoiceCode> &codes, const QString &code)
{
    for (const InvoiceCode &listed : codes) {
        if (listed.code == code) {
            return true;
        }
    }
    return false;
}

} // namespace

const std::vector<TaxRegime> &TaxRegime::all()
{
    // The two flags are forPersons and then forCompanies, both plain bools, so swapping them
    // compiles. 626 is the one entry that suits both. forTaxId keeps the order of this list.
    static const std::vector<TaxRegime> regimes = {
        {QStringLiteral("601"), QStringLiteral("General de Ley Personas Morales"), false, true},
        {QStringLiteral("603"), QStringLiteral("Personas Morales con Fines no Lucrativos"), false, true},
        {QStringLiteral("605"), QStringLiteral("Sueldos y Salarios"), true, false},
        {QStringLiteral("606"), QStringLiteral("Arrendamiento"), true, false},
        {QStringLiteral("608"), QStringLiteral("Demás ingresos"), true, false},
        {QStringLiteral("612"), QStringLiteral("Actividades Empresariales y Profesionales"), true, false},
        {QStringLiteral("616"), QStringLiteral("Sin obligaciones fiscales"), true, false},
        {QStringLiteral("620"), QStringLiteral("Sociedades Cooperativas de Producción"), false, true},
        {QStringLiteral("621"), QStringLiteral("Incorporación Fiscal"), true, false},
        {QStringLiteral("622"), QStringLiteral("Actividades Agrícolas, Ganaderas, Silvícolas y Pesqueras"),
         false, true},
        {QStringLiteral("625"), QStringLiteral("Plataformas Tecnológicas"), true, false},
        {QStringLiteral("626"), QStringLiteral("Régimen Simplificado de Confianza (RESICO)"), true, true}};
    return regimes;
}

std::optional<TaxRegime> TaxRegime::byCode(const QString &code)
{
    for (const TaxRegime &regime : all()) {
        if (regime.code == code) {
            return regime;
        }
    }
    return std::nullopt;
}

// A 13-character RFC drops 601, 603, 620 and 622 and leaves eight regimes; a 12-character one
// leaves five. At other lengths neither test applies and all twelve stay, which suits an RFC still
// being typed. Only the length counts here, not the pattern.
std::vector<TaxRegime> TaxRegime::forTaxId(const QString &taxId)
{
    const qsizetype length = normalizeTaxId(taxId).size();
    std::vector<TaxRegime> suited;
    for (const TaxRegime &regime : all()) {
        if ((length == personTaxIdLength && !regime.forPersons)
            || (length == companyTaxIdLength && !regime.forCompanies)) {
            continue;
        }
        suited.push_back(regime);
    }
    return suited;
}

// The order is not that of the codes; validate searches the whole list, so reordering it does not
// change what is accepted.
const std::vector<InvoiceCode> &cfdiUses()
{
    static const std::vector<InvoiceCode> uses = {
        {QStringLiteral("G01"), QStringLiteral("Adquisición de mercancías")},
        {QStringLiteral("G03"), QStringLiteral("Gastos en general")},
        {QStringLiteral("S01"), QStringLiteral("Sin efectos fiscales")},
        {QStringLiteral("G02"), QStringLiteral("Devoluciones, descuentos o bonificaciones")},
        {QStringLiteral("D01"), QStringLiteral("Honorarios médicos y gastos hospitalarios")},
        {QStringLiteral("D10"), QStringLiteral("Colegiaturas")}};
    return uses;
}

const std::vector<InvoiceCode> &paymentForms()
{
    static const std::vector<InvoiceCode> forms = {
        {QStringLiteral("01"), QStringLiteral("Efectivo")},
        {QStringLiteral("28"), QStringLiteral("Tarjeta de débito")},
        {QStringLiteral("04"), QStringLiteral("Tarjeta de crédito")},
        {QStringLiteral("03"), QStringLiteral("Transferencia")},
        {QStringLiteral("08"), QStringLiteral("Vales de despensa")}};
    return forms;
}

// For example, " xaxx-010101 000" becomes "XAXX010101000". Blanks inside the text go too, not just
// those around it.
QString normalizeTaxId(const QString &taxId)
{
    QString normalized;
    for (const QChar c : taxId.trimmed().toUpper()) {
        if (!c.isSpace() && c != QLatin1Char('-')) {
            normalized += c;
        }
    }
    return normalized;
}

// Returns at the first broken rule, so the order of the tests decides which message the cashier
// sees.
std::optional<QString> InvoiceReceiver::validate() const
{
    static const QRegularExpression zipPattern(QStringLiteral("^[0-9]{5}$"));
    static const QRegularExpression emailPattern(QStringLiteral("^[^\\s@]+@[^\\s@]+\\.[^\\s@]+$"));
    const QString rfc = normalizeTaxId(taxId);
    // Comes first because the later tests rely on it: past this point the RFC has 12 or 13
    // characters, so exactly one of the two regime tests below applies.
    if (!rfcPattern().match(rfc).hasMatch()) {
        return QStringLiteral("El RFC no está completo: son 12 o 13 letras y números");
    }
    if (rfc == QLatin1String(publicTaxId)) {
        return QStringLiteral("Ese es el RFC de público en general: no se pide factura con él");
    }
    if (name.trimmed().isEmpty()) {
        return QStringLiteral("Falta el nombre, como viene en su constancia fiscal");
    }
    if (!zipPattern.match(zipCode.trimmed()).hasMatch()) {
        return QStringLiteral("El código postal son 5 números");
    }
    // The regime and the use are compared exactly as held, without trimming, unlike the typed
    // fields.
    const std::optional<TaxRegime> regime = TaxRegime::byCode(taxRegime);
    if (!regime) {
        return QStringLiteral("Escoge el régimen fiscal del cliente");
    }
    if (rfc.size() == personTaxIdLength && !regime->forPersons) {
        return QStringLiteral("Ese régimen es de empresa y el RFC es de persona física");
    }
    if (rfc.size() == companyTaxIdLength && !regime->forCompanies) {
        return QStringLiteral("Ese régimen es de persona física y el RFC es de empresa");
    }
    if (!isListed(cfdiUses(), cfdiUse)) {
        return QStringLiteral("Escoge el uso de la factura");
    }
    // Works in one direction only: regime 616 demands S01, but S01 is accepted with other regimes
    // too.
    if (taxRegime == QLatin1String("616") && cfdiUse != QLatin1String("S01")) {
        return QStringLiteral("Con «sin obligaciones fiscales» el uso debe ser S01");
    }
    // The e-mail is optional, so a blank one passes.
    if (!email.trimmed().isEmpty() && !emailPattern.match(email.trimmed()).hasMatch()) {
        return QStringLiteral("El correo no es válido");
    }
    return std::nullopt;
}

// Repeats the trimming that validate does on its own copies, because the members still hold the
// text as typed. The name is also upper-cased.
Json InvoiceReceiver::toPayload() const
{
    Json payload{{"taxId", normalizeTaxId(taxId).toStdString()},
                 {"name", name.trimmed().toUpper().toStdString()},
                 {"taxRegime", taxRegime.toStdString()},
                 {"zipCode", zipCode.trimmed().toStdString()},
                 {"cfdiUse", cfdiUse.toStdString()}};
    if (!email.trimmed().isEmpty()) {
        payload["email"] = email.trimmed().toStdString();
    }
    return payload;
}

Json InvoiceRequest::toPayload() const
{
    Json payload{{"saleEventId", saleEventId.toStdString()},
                 {"receiptNumber", receiptNumber.toStdString()},
                 {"receiver", receiver.toPayload()}};
    // The key is left out when no form was chosen, and the form is written as given, without
    // looking it up in paymentForms().
    if (paymentForm) {
        payload["paymentForm"] = paymentForm->toStdString();
    }
    return payload;
}
