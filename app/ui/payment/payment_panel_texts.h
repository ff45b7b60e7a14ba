#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class CurrencyCatalog;
class PaymentPanelLogic;
struct Payment;

// A suggested cash amount: a tap writes it into the amount, it never takes the tender by itself.
struct SuggestedAmount
{
    QString key{};
    QString label{};
    qint64 cents = 0;
    bool highlighted = false;
};

struct PanelNotice
{
    QString text{};
    bool alert = false;
};

struct ChangeRow
{
    QString label{};
    qint64 amount = 0;
    bool short_ = false;
};

struct MainButton
{
    QString label{};
    std::optional<QString> keyHint{};
};

// What each part of the payment panel shows, worked out from the panel's state, so the texts can
// be checked without drawing them.
class PaymentPanelTexts final
{
public:
    PaymentPanelTexts(const PaymentPanelLogic &logic, const CurrencyCatalog &currencies);

    QString dueCaption() const;
    QString tenderLabel(const Payment &tender) const;
    QString tenderAmount(const Payment &tender) const;
    std::optional<PanelNotice> creditSummary() const;
    std::optional<QString> overLimitNotice() const;
    QString currencyOptionLabel(int foreignIndex) const;
    std::vector<SuggestedAmount> suggestedAmounts() const;
    std::optional<ChangeRow> changeRow() const;
    QStringList changeChips() const;
    std::optional<QString> drawerLine() const;
    std::optional<QString> missingLine() const;
    bool showsWithoutTicket() const;
    MainButton mainButton() const;

    QString money(qint64 cents) const;

private:
    std::optional<qint64> mostLikelyTender() const;
    std::vector<qint64> likelyList(qint64 due) const;

    const PaymentPanelLogic &_logic;
    const CurrencyCatalog &_currencies;
};

// Cents with thousands separators and two decimals, without a symbol ("1,234.50").
QString groupedAmount(qint64 cents);
