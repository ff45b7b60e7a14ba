#pragma once

#include "domain/business/cashier.h"
#include "ui/staff/staff_logic.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>
#include <optional>

class CashierRepository;
class LocaleController;
class QVBoxLayout;

struct StaffScreenInputs
{
    CashierRepository *repository = nullptr;
    std::optional<Cashier> signedIn{};
    // Closes the screen; none when there is nothing to go back to.
    std::function<void()> onBack{};
    // Takes the signed-in person's own language change at once; may be absent.
    LocaleController *locale = nullptr;
};

// The people who may use the register, their roles and what cashiers may do. Seeing them is
// already privileged: unless an owner or administrator is signed in, the screen shows nothing until
// one authorises with their PIN (counted and locked like every PIN check), and closes when nobody does.
class StaffScreen final : public QWidget
{
    Q_OBJECT

public:
    explicit StaffScreen(StaffScreenInputs inputs, QWidget *parent = nullptr);

    // Who was accepted as administrator for this visit, if anyone yet.
    const std::optional<Cashier> &editor() const { return _editor; }
    void rebuild();

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QWidget *buildBody(const std::vector<Cashier> &people);
    QWidget *buildPermissionCard(const std::vector<Cashier> &people);
    QCoro::Task<bool> ensureEditor();
    QCoro::Task<> openGate();
    QCoro::Task<> open(std::optional<Cashier> person, CashierRole role);
    QCoro::Task<> toggleActive(Cashier person);
    QCoro::Task<> changePin(Cashier person);
    QCoro::Task<> setForAll(CashierPermission permission, bool on);
    void start(QCoro::Task<> task, const char *what);
    void showError(const QString &message);
    void back();

    StaffScreenInputs _inputs;
    StaffTexts _texts{true};
    std::optional<Cashier> _editor;
    bool _gateStarted = false;
    QVBoxLayout *_layout;
    QWidget *_content = nullptr;
};
