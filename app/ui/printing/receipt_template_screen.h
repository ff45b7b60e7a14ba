#pragma once

#include "ui/printing/receipt_template_logic.h"

#include <QWidget>

class QBoxLayout;
class QLabel;
class QLineEdit;

// "Ticket": what every register of the business prints on its receipts, with a live preview of
// a sample sale rendered by the same text the printer receives.
class ReceiptTemplateScreen final : public QWidget
{
    Q_OBJECT

public:
    // The store and currencies outlive the screen. The check answers whether the person at the
    // register may change the business's settings.
    ReceiptTemplateScreen(ReceiptTemplateLogic::AdminCheck adminCheck, BusinessSettingsRepository &store,
                          const CurrencyCatalog &currencies, std::optional<QString> invoiceLegend,
                          PaperWidth paper, ReceiptTemplateLogic::SavedCallback onSaved = {},
                          QWidget *parent = nullptr);

    ReceiptTemplateLogic &logic() { return _logic; }
    // Starts saving; returns at once.
    void save();
    QCoro::Task<> saveAsync();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QString text(const char *spanish, const char *english) const;
    QWidget *previewCard();
    QWidget *sectionsCard();
    QWidget *footerCard();
    void refreshPreview();

    ReceiptTemplateLogic::AdminCheck _adminCheck;
    ReceiptTemplateLogic::SavedCallback _onSaved;
    ReceiptTemplateLogic _logic;
    bool _english = false;
    QBoxLayout *_columns = nullptr;
    QLabel *_preview = nullptr;
    QWidget *_previewScroll = nullptr;
    QLineEdit *_footer = nullptr;
};
