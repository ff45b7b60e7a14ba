#pragma once

#include "ui/payment/payment_panel_logic.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QWidget>

class CurrencyCatalog;
class LTextController;
class LTextLabel;
class QBoxLayout;
class QScrollArea;
class QVBoxLayout;
class SBtn;
class SField;

// The checkout the sale screen shows in place of its cart: tenders, what remains, the change and
// the two finishing buttons, every control named by its key. While it lives it sees every key
// press of the application, whatever control has the focus.
class PaymentPanel final : public QWidget
{
    Q_OBJECT

public:
    PaymentPanel(PaymentPanelInputs inputs, const CurrencyCatalog &currencies, QWidget *parent = nullptr);
    ~PaymentPanel() override;

    PaymentPanelLogic &logic() { return *_logic; }
    void setInputs(PaymentPanelInputs inputs);

    // On a touch screen of at most 1100 the keypad types and the amount field is only shown.
    static bool amountFieldIsReadOnly(int screenWidth);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<std::optional<bool>> askPrint();
    void refresh();
    void clearSections();
    void addSection(QWidget *section);
    void place(QBoxLayout *layout, QWidget *section, QWidget *parent);
    void hideUnplaced();
    QWidget *buildTenders();
    QWidget *buildMethodGrid();
    QWidget *buildCurrencySwitch();
    QWidget *buildSuggestions();
    QWidget *buildChangeRow();
    QWidget *buildCreditNotice();
    QWidget *captureForm();
    QWidget *buildAmountRow();
    QWidget *buildKeypad();
    void refreshFooter();
    void focusNewForm();

    PaymentPanelLogic *_logic;
    const CurrencyCatalog &_currencies;
    QScrollArea *_scroll;
    QWidget *_body;
    QVBoxLayout *_sections;
    QVBoxLayout *_tallKeypad;
    LTextLabel *_dueCaption;
    QWidget *_due = nullptr;
    QVBoxLayout *_dueBox;
    LTextLabel *_missing;
    SBtn *_withoutTicket;
    SBtn *_pay;
    LTextController *_amount;
    LTextController *_partial;
    QHash<QString, LTextController *> _references;
    QWidget *_amountRow = nullptr;
    SField *_amountField = nullptr;
    LTextLabel *_amountCode = nullptr;
    QWidget *_keypad = nullptr;
    QWidget *_form = nullptr;
    QString _formShape;
    // The method of the form shown; a form for another method takes the keyboard in its first field.
    QString _formMethod;
    bool _focusForm = false;
    // "Elegir cliente" under the credit notice; the notice just shown hands it the keyboard.
    QPointer<QWidget> _pickCustomer;
    bool _noticeShown = false;
    QList<QWidget *> _transient;
    QSet<QWidget *> _placed;
    bool _refreshing = false;
};
