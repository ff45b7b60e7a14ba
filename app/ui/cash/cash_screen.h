#pragma once

#include "data/cash/cash_movement_book.h"
#include "domain/business/cashier.h"
#include "ui/cash/cash_screen_logic.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class LRoute;
struct Cashier;
class QGridLayout;
struct CashStores;

// The permission gate as the shell hands it down: whether the person acting at the place may do it.
using CashPermissionCheck =
    std::function<QCoro::Task<bool>(QPointer<QWidget> place, CashierPermission permission)>;

struct CashScreenInput
{
    QDateTime openedAt; // local
    std::function<std::vector<CashLedgerRow>()> ledger;
    CashScreenSettings settings;
    std::function<void()> onCloseShift;
    QString shiftId;
    QString cashierName;
    CashMovementBook *book = nullptr;
    QStringList currencies; // the primary first
    // Asked before every withdrawal and every cancellation; without it they are refused.
    CashPermissionCheck requirePermission;
};

// The open shift's money: the cash in each currency and how it came about, the ledger, the
// withdrawal advice, deposits, withdrawals and their cancellation. Every change goes through the
// movement book; the screen reads everything again after each one.
class CashScreen final : public QWidget
{
    Q_OBJECT

public:
    explicit CashScreen(CashScreenInput input, QWidget *parent = nullptr);

    const CashScreenLogic &logic() const { return *_logic; }
    void openMovement(CashMovementType type, std::optional<qint64> amount = std::nullopt);
    // The recording road of the movement form.
    QCoro::Task<bool> submit(CashMovementRequest request);
    QCoro::Task<> cancelMovement(CashMovement movement);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void reload();
    void rebuild();
    QWidget *tiles();
    QWidget *details();
    QWidget *advice();
    QWidget *table();
    QCoro::Task<bool> submitAndClose(CashMovementRequest request, QPointer<LRoute> route);
    QCoro::Task<> openMovementAsync(CashMovementType type, std::optional<qint64> amount);

    CashScreenInput _input;
    std::unique_ptr<CashScreenLogic> _logic;
    std::optional<QString> _selected;
    bool _adviceDismissed = false;
    QGridLayout *_body = nullptr;
    int _widthClass = -1;
};

// Who acts on the cash module: the person (none when nobody is signed in, which counts as a
// cashier for the blind cut) and the permission gate.
struct CashScreenAccess
{
    std::optional<Cashier> acting;
    CashPermissionCheck requirePermission;
};

// The module screen of the open shift, or the screen that says there is none. `onOpenShift` is
// the shell's open-shift action, when it offers one.
QWidget *buildCashScreen(const CashStores &stores, const CashScreenAccess &access,
                         std::function<void()> onCloseShift, std::optional<QString> registerLabel,
                         std::function<void()> onOpenShift, QWidget *parent = nullptr);
