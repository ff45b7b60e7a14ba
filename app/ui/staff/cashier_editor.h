/*
 * Declares the staff editor dialog and the request that opens it. A caller fills the request and
 * awaits show(), the only public way in, since the constructor is private. The members hold the
 * unsaved form state and the widgets that are redrawn from it.
 */
#pragma once

#include "domain/business/cashier.h"
#include "ui/staff/staff_logic.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <optional>
#include <vector>

class LDialog;
class CashierRepository;
class LRoute;
class LSecondaryButton;
class LSwitchRow;
class LTextController;
class LTextLabel;
class QWidget;

struct CashierEditorRequest
{
    // Has to be set and to outlive the dialog: it is used without a null test.
    CashierRepository *repository = nullptr;
    std::optional<Cashier> person{}; // none: a new person
    // This role and the permissions below count only when there is no person.
    CashierRole newRole = CashierRole::cashier;
    CashierPermissionSet defaultPermissions{};
};

// The dialog in which an administrator creates or edits a person. Answers the person as stored, or
// none when closed without saving.
class CashierEditor final : public QObject
{
    Q_OBJECT

public:
    static QCoro::Task<std::optional<Cashier>> show(QWidget *context, CashierEditorRequest request);

private:
    CashierEditor(CashierEditorRequest request, LRoute &route, std::optional<Cashier> &result);
    QWidget *build(QWidget *context);
    QWidget *buildRole(QWidget *parent);
    QWidget *buildPermissions(QWidget *parent);
    QWidget *buildLocale(QWidget *parent);
    // Looks at the role the person came with, not at the one chosen in the form; false for a new
    // person.
    bool isOwner() const { return _request.person && _request.person->role == CashierRole::owner; }
    void chooseRole(CashierRole role);
    void togglePermission(CashierPermission permission, bool on);
    void refresh();
    void save();
    QCoro::Task<> store();
    void toggleActive();
    QCoro::Task<> deactivateOnceAsked();
    void applyActiveChange();
    void showFailure(const std::optional<QString> &message);
    void finish(const Cashier &stored);

    CashierEditorRequest _request;
    QPointer<LRoute> _route;
    std::optional<Cashier> &_result;
    // Spanish only until build() sets the language in force.
    StaffTexts _texts{true};
    CashierRole _role;
    CashierPermissionSet _permissions;
    // None means the store's language.
    std::optional<QString> _locale;
    bool _saving = false;
    LTextController *_givenNames;
    LTextController *_surnames;
    LTextController *_pin;
    // Null while build() is still running, which refresh() tests for.
    LDialog *_dialog = nullptr;
    std::vector<LSecondaryButton *> _roleButtons;
    QWidget *_permissionSection = nullptr;
    std::vector<LSwitchRow *> _permissionRows;
    LTextLabel *_failure = nullptr;
};
