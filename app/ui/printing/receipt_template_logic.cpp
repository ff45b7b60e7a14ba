/*
 * Edits which parts a receipt shows and its footer, renders a sample receipt as a preview, and
 * saves the result. The constructor takes two copies of the stored settings: one stays as opened,
 * the other receives the edits. The preview draws on the edited copy and the footer text, while
 * save() compares both copies and writes only what differs over the settings stored at that
 * moment. Each section carries a pointer to its bool in the template, so setting and saving go
 * through the same table.
 */
#include "ui/printing/receipt_template_logic.h"

#include "data/settings/business_settings_repository.h"
#include "domain/sale/tax_rate.h"

namespace {

const QString thanks = QStringLiteral("¡Gracias por su compra!");

} // namespace

const std::vector<ReceiptSection> &receiptSections()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid. A section missing here is not carried over by save() when a stored row exists.
    static const std::vector<ReceiptSection> sections = {
        {"receipt-logo", "Logotipo", "Logo", &ReceiptTemplate::showLogo},
        {"receipt-business-name", "Nombre del negocio", "Business name", &ReceiptTemplate::showBusinessName},
        {"receipt-address", "Dirección", "Address", &ReceiptTemplate::showAddress},
        {"receipt-phone", "Teléfono", "Phone", &ReceiptTemplate::showPhone},
        {"receipt-tax-id", "RFC", "Tax ID", &ReceiptTemplate::showTaxId},
        {"receipt-folio", "Folio", "Receipt number", &ReceiptTemplate::showFolio},
        {"receipt-cashier", "Cajero", "Cashier", &ReceiptTemplate::showCashier},
        {"receipt-tax-breakdown", "Desglose de IVA", "Tax breakdown", &ReceiptTemplate::showTaxBreakdown},
        {"receipt-payments", "Formas de pago", "Payment methods", &ReceiptTemplate::showPayments},
        {"receipt-change", "Cambio", "Change", &ReceiptTemplate::showChange},
        {"receipt-note", "Nota", "Note", &ReceiptTemplate::showNote},
        {"receipt-invoice-legend", "Leyenda de facturación", "Invoicing legend",
         &ReceiptTemplate::showInvoiceLegend},
        {"receipt-footer", "Pie del ticket", "Receipt footer", &ReceiptTemplate::showFooter},
    };
    return sections;
}

ReceiptTemplateLogic::ReceiptTemplateLogic(BusinessSettingsRepository &store,
                                           const CurrencyCatalog &currencies,
                                           std::optional<QString> invoiceLegend, PaperWidth paper)
    : _store(store)
    , _currencies(currencies)
    , _legend(std::move(invoiceLegend))
    , _paper(paper)
{
    std::optional<BusinessSettings> stored = store.read();
    // With no stored row the page starts from defaults, and the locale is read separately so that
    // it is not lost.
    if (!stored) {
        stored = BusinessSettings::defaultsFor(BusinessType::other, QString());
        stored->locale = store.readLocale();
    }
    _opened = *stored;
    _edited = *stored;
    _footer = stored->profile.ticketFooter;
}

QString ReceiptTemplateLogic::shownBusinessName() const
{
    // The substitute serves display only; the edited settings keep their empty name.
    return _edited.businessName.isEmpty() ? QStringLiteral("Lumaro") : _edited.businessName;
}

void ReceiptTemplateLogic::setSection(bool ReceiptTemplate::*field, bool on)
{
    _edited.profile.receipt.*field = on;
}

Ticket ReceiptTemplateLogic::sampleTicket() const
{
    Ticket ticket;
    ticket.businessName = shownBusinessName();
    ticket.folio = QStringLiteral("A-000123");
    ticket.date = QDateTime(QDate(2025, 3, 14), QTime(13, 45));
    // The sums must agree, as they are printed together: 2 x 1800 = 3600 and 0.350 x 18900 = 6615,
    // which with 4250 makes 14465. Paying 20000 leaves 5535 in change, and the tax base 12470 plus
    // tax 1995 is 14465 again.
    ticket.lines = {{QStringLiteral("Refresco de cola 600 ml"), QStringLiteral("2"), 1800, 3600, {}},
                    {QStringLiteral("Pan de caja grande"), QStringLiteral("1"), 4250, 4250, {}},
                    {QStringLiteral("Jamón de pavo"), QStringLiteral("0.350 kg"), 18900, 6615, {}}};
    ticket.total = 14465;
    Payment cash;
    cash.method = QStringLiteral("cash");
    cash.amount = 20000;
    ticket.payments = {cash};
    ticket.change = 5535;
    ticket.cashier = QStringLiteral("Lupita");
    ticket.note = QStringLiteral("Pedido para la señora Carmen: pasa a recoger a las 6");
    TaxGroup group;
    group.rate = TaxRate::byCode(QStringLiteral("iva16")).value_or(TaxRate::of(1600));
    group.base = 12470;
    group.tax = 1995;
    ticket.taxBreakdown = TaxBreakdown::fromJson(Json::array({group.toJson()}));
    ticket.showBreakdownOnReceipt = true;
    ticket.ticketLegend = _legend;
    BusinessProfile profile = _edited.profile;
    // The thank-you line stands in for a blank footer in the preview only: save() stores the blank
    // footer as empty.
    profile.ticketFooter = _footer.trimmed().isEmpty() ? thanks : _footer.trimmed();
    ticket.profile = profile;
    return ticket;
}

QString ReceiptTemplateLogic::previewText() const
{
    return sampleTicket().render(paperColumns(_paper), _currencies);
}

BusinessSettings ReceiptTemplateLogic::save()
{
    // Only what changed here is laid over the settings as stored now: a pull that came in while
    // the page was open keeps its other fields.
    const std::optional<BusinessSettings> current = _store.read();
    BusinessSettings settings = current.value_or(_edited);
    for (const ReceiptSection &section : receiptSections()) {
        const bool wanted = _edited.profile.receipt.*section.field;
        // If a section was on when opened and is off now, off is written. If it was not touched,
        // the stored value stays, even when it no longer matches what this page shows.
        if (wanted != _opened.profile.receipt.*section.field) {
            settings.profile.receipt.*section.field = wanted;
        }
    }
    const QString footer = _footer.trimmed();
    // Both sides are trimmed, so added spaces at the ends do not count as a change. Without a
    // stored row the footer is set in any case.
    if (footer != _opened.profile.ticketFooter.trimmed() || !current) {
        settings.profile.ticketFooter = footer;
    }
    if (current) {
        _store.save(settings);
    } else {
        // Before onboarding there is no business to tell: the row is written, nothing is published.
        _store.saveProfile(settings.profile);
    }
    // The saved state becomes the new baseline, including fields that came from the store, so the
    // next save compares against it. If the store throws, these lines are not reached and the
    // edits still count as unsaved.
    _opened = settings;
    _edited = settings;
    _footer = footer;
    return settings;
}
