#pragma once

#include "ui/cash/open_shift_logic.h"

#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <vector>

class LTextController;
class QVBoxLayout;

struct OpenShiftScreenInput
{
    QString businessName;
    QString cashierName;
    Currency primary;
    std::vector<Currency> additional;
    std::optional<std::map<QString, qint64>> knownBalance;
    // Each answers whether the shift opened; a refused opening leaves the screen to be tried again.
    std::function<bool(qint64)> onOpen; // no additional currency
    std::function<bool(qint64, const std::vector<OpeningForeignCash> &)> onOpenWithForeign; // with them
    std::function<void()> onSignOut;
    std::function<void()> onManageWithoutShift; // optional
    std::function<void()> onPriceChecker;       // optional
    QDateTime now;                              // local, for the side panel
    // Whether the shop keeps inventory: the work offered without a shift names it only then.
    bool inventoryKept = true;
};

// The step that opens a shift: the float of every currency, the day's rates, or the drawer the
// last close left, confirmed or counted. It stores nothing: the amounts go to the callbacks.
class OpenShiftScreen final : public QWidget
{
    Q_OBJECT

public:
    explicit OpenShiftScreen(OpenShiftScreenInput input, QWidget *parent = nullptr);

    OpenShiftLogic &logic() { return _logic; }
    // Hands the opening over once: further submits are ignored until it is answered.
    void submit();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void rebuildCard();
    QWidget *manualView();
    QWidget *knownView();
    QWidget *ratesBox();
    QWidget *amountRow(const Currency &currency, bool primary, LTextController *controller,
                       const QString &fieldKey, const std::optional<QString> &error, const QString &label);
    void handOver(const std::optional<ShiftOpening> &opening);
    void syncTexts();
    void refreshPills();

    OpenShiftScreenInput _input;
    OpenShiftLogic _logic;
    LTextController *_primaryText;
    std::vector<LTextController *> _floatTexts;
    std::vector<LTextController *> _rateTexts;
    QVBoxLayout *_card = nullptr;
    QWidget *_pills = nullptr;
    // The confirmation of the drawer the last close left, while it is shown.
    QPointer<QWidget> _confirm;
    bool _shown = false;
    // An opening handed over and not answered yet: one Enter reaches both the field and the
    // screen, and a second opening would leave a phantom shift behind.
    bool _opening = false;
};
