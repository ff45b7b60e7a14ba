#pragma once

#include "session/settings_stores.h"
#include "ui/design/tokens/l_text_label.h"
#include "ui/settings/settings_logic.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class LRoute;
class PromotionRepository;
class ThermalPrinter;

// Whether an owner or administrator approves a change made at `place`.
using AdministratorGate = std::function<QCoro::Task<bool>(QPointer<QWidget> place)>;

// The cashier acting at the place when an owner or an administrator; anybody else is asked for
// the PIN of one ("Sólo un administrador puede cambiar la configuración."). Nobody acting: no.
QCoro::Task<bool> actingAdministrator(QPointer<QWidget> place);

// What the shell hands the settings screen.
struct SettingsScreenInputs
{
    AppDatabase &database;
    BusinessSettingsRepository &settings;
    CurrencyRepository &currencies;
    PromotionRepository &promotions;
    // The printer service and its file; without them the print mode is not offered.
    ThermalPrinter *printer = nullptr;
    QString printerSettingsPath{};
    std::function<void(const BusinessSettings &)> onSaved{};
    std::optional<QString> ticketLegend{};
    std::vector<EquipmentAction> equipmentActions{};
    bool siAutoApprove = false;
    std::optional<QString> branchRegisterLabel{};
    // With a server the business name and the branch's address are the panel's, shown read-only;
    // without one they are the register's own and edited here.
    bool withServer = true;
    AdministratorGate requireAdmin = actingAdministrator;
    // Pages the shell opens over the screen; a missing one shows its row without an action.
    std::function<void()> openStaff{};
    std::function<void()> openReceiptTemplate{};
    std::function<void()> openPrinterSettings{};
    // The platform's file picker for a PNG: the file's bytes, or none when cancelled.
    std::function<QCoro::Task<std::optional<QByteArray>>()> pickLogo{};
    std::function<void()> onBack{};
};

// The settings page's inputs over an open register's stores; the shell adds its printer, pages
// and file picker.
SettingsScreenInputs settingsInputsFor(const SettingsStores &stores);

// The owner's settings: eight panes of rows; edits go to a working copy that one save stores
// behind the administrator gate.
class SettingsScreen final : public QWidget
{
    Q_OBJECT

public:
    explicit SettingsScreen(SettingsScreenInputs inputs, QWidget *parent = nullptr);

    SettingsLogic &logic() { return _logic; }
    SettingsPane pane() const { return _pane; }
    void show(SettingsPane pane);
    // The receipt template page has closed: its footer and template are read back into the copy.
    void receiptTemplateClosed();
    // Stores the working copy behind the gate; true when everything was stored.
    QCoro::Task<bool> save();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    using Body = std::function<QWidget *()>;
    struct Dialog
    {
        QString key;
        QString title;
        std::optional<QString> subtitle{};
        Body body;
        bool closeOnly = false;
        // Only the long bodies scroll; a short one is sized to what it holds.
        bool scrollable = false;
    };

    // A change of the working copy: the pane follows, and the open dialog too unless typing made it.
    void changed(bool dialogToo = true);
    void rebuildPane();
    void rebuildMenu();
    void orderTabs();
    QList<QWidget *> paneRows();
    QWidget *row(const QString &key, const QString &title, const QString &subtitle, QWidget *trailing,
                 std::function<void()> onTap = {}, const QString &subtitleKey = {});
    QWidget *editButton(const QString &key, std::function<void()> action, const QString &label = {});
    QWidget *readOnlyTag();

    void edit(Dialog dialog);
    QCoro::Task<> editAsync(Dialog dialog);
    QCoro::Task<bool> administratorAllows();
    QCoro::Task<> pressSave(QPointer<LRoute> route);
    void toggle(const BusinessSettings &changed);
    QCoro::Task<> toggleAsync(BusinessSettings changed);
    QCoro::Task<> toggleBlindCut(bool value);
    QCoro::Task<> chooseLogo();
    QCoro::Task<> addDepartment();
    QCoro::Task<> savePrintMode(int mode);
    QCoro::Task<> saveRounding(int rounding);

    // The panes.
    QList<QWidget *> businessRows();
    QList<QWidget *> paymentRows();
    QList<QWidget *> cashRows();
    QList<QWidget *> receiptRows();
    QList<QWidget *> moduleRows();
    QList<QWidget *> intelligenceRows();
    QList<QWidget *> equipmentRows();
    QList<QWidget *> deviceRows();
    // The printer's row: the chosen printer, the paper and the drawer.
    QString printerDetail() const;

    // The bodies of the edit dialogs.
    QWidget *taxSection();
    QWidget *nameSection();
    QWidget *addressControl();
    QWidget *contactSection();
    QWidget *businessSection();
    QWidget *logoSection();
    QWidget *languageSection();
    QWidget *currencySection();
    QWidget *paymentsSection();
    QWidget *marginsSection();
    QWidget *roundingSection();
    QWidget *limitSection(const QString &code, bool afterCut);
    QWidget *footerSection();
    QWidget *printModeSection();
    QWidget *aboutSection();
    QWidget *textField(const QString &key, const QString &text, const QString &hint,
                       std::function<void(const QString &)> onEdited, const QString &prefix = {});

    SettingsScreenInputs _inputs;
    SettingsLogic _logic;
    SettingsPane _pane = SettingsPane::business;
    QWidget *_menu = nullptr;
    QWidget *_body = nullptr;
    QWidget *_dialogHost = nullptr;
    // The printer row's detail, read again when the screen shows after the printer's page.
    QPointer<LTextLabel> _printerDetail;
    Body _dialogBody;
    QString _newDepartment;
    QString _newDepartmentPercent;
    bool _wide = false;
};
