#pragma once

#include "ui/design/fields/l_money_field.h"
#include "ui/design/overlay/l_form_dialog.h"
#include "ui/invoicing/invoice_request_logic.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <optional>

class LEmailField;
class LRoute;
class QVBoxLayout;

// Takes the customer's fiscal data for one sale and gives the request back; it records nothing.
class InvoiceRequestDialog final : public LFormDialog
{
    Q_OBJECT

public:
    InvoiceRequestDialog(QString saleEventId, QString receiptNumber, LRoute &route,
                         std::optional<InvoiceRequest> &result);

    const InvoiceRequestLogic &logic() const { return _logic; }
    QWidget *frame();
    void confirm();

    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *buildRow(QWidget *left, QWidget *right);
    // The selects, the note under the RFC and the error box follow the logic after each change.
    // `chosenKey` names the select a choice was just made in.
    void follow(const QString &chosenKey = {});
    void textChanged();

    InvoiceRequestLogic _logic;
    std::optional<InvoiceRequest> &_result;
    LTextField *_taxIdField = nullptr;
    LTextFieldSpec _taxIdSpec{};
    LTextField *_nameField = nullptr;
    LEmailField *_emailField = nullptr;
    QVBoxLayout *_regimePlace = nullptr;
    QVBoxLayout *_usePlace = nullptr;
    QVBoxLayout *_paymentPlace = nullptr;
    QVBoxLayout *_errorPlace = nullptr;
};

// Opens the dialog; the request it was confirmed with, or none when it was cancelled.
QCoro::Task<std::optional<InvoiceRequest>> showInvoiceRequestDialog(QWidget *context, QString receiptNumber,
                                                                    QString saleEventId);
