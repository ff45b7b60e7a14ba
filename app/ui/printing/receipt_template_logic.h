#pragma once

#include "domain/business/business_settings.h"
#include "ticket/printer_settings.h"
#include "ticket/ticket.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class BusinessSettingsRepository;
class CurrencyCatalog;

// One switch of the printed ticket's sections.
struct ReceiptSection
{
    const char *key;
    const char *spanish;
    const char *english;
    bool ReceiptTemplate::*field;
};

const std::vector<ReceiptSection> &receiptSections();

// The decisions of the receipt template page: the sections and footer being edited, the preview
// paper, and a save that writes only what the user changed on top of the settings as they are
// then, so a pull that arrived meanwhile is kept.
class ReceiptTemplateLogic final
{
public:
    using AdminCheck = std::function<QCoro::Task<bool>()>;
    using SavedCallback = std::function<void(const BusinessSettings &)>;

    // The store and currencies outlive the logic.
    ReceiptTemplateLogic(BusinessSettingsRepository &store, const CurrencyCatalog &currencies,
                         std::optional<QString> invoiceLegend, PaperWidth paper);

    const BusinessSettings &edited() const { return _edited; }
    const QString &footer() const { return _footer; }
    PaperWidth previewPaper() const { return _paper; }
    const std::optional<QString> &invoiceLegend() const { return _legend; }
    QString shownBusinessName() const;

    void setSection(bool ReceiptTemplate::*field, bool on);
    void setFooter(const QString &text) { _footer = text; }
    void setPreviewPaper(PaperWidth paper) { _paper = paper; }

    Ticket sampleTicket() const;
    QString previewText() const;

    // Stores the changes. Throws what the store throws (a database error); the edited settings are
    // then left as they were on screen.
    BusinessSettings save();

private:
    BusinessSettingsRepository &_store;
    const CurrencyCatalog &_currencies;
    std::optional<QString> _legend;
    PaperWidth _paper;
    BusinessSettings _opened;
    BusinessSettings _edited;
    QString _footer;
};
