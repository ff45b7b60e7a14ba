#pragma once

#include "domain/base/timestamp.h"
#include "ui/sale/screen/chrome_types.h"
#include "ui/sale/screen/sale_action.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class LMenuController;

// Everything the chrome shows and does; it keeps nothing of its own.
struct RailSpec
{
    QString cashierName{};
    QString registerLabel{};
    std::optional<Timestamp> shiftStart{};
    // The id of the section on view, "sales" for the sale itself.
    QString current = QStringLiteral("sales");
    std::vector<SaleAction> actions{};
    std::optional<SaleAction> settings{};
    int pendingSuggestions = 0;
    int windowWidth = 1280;
    // The shell builds the sync indicator: it owns the status stream and the sync-now flow.
    std::function<QWidget *(RailSyncStyle style)> syncIndicator{};

    std::function<void()> backToSale{};
    std::function<void(const SaleAction &action)> run{};
    std::function<void()> toggle{};
    std::function<void(SaleExit exit)> exit{};
    // Empty when the shell does not offer closing the shift.
    std::function<void()> closeShift{};
};

// The dark side rail: the way back to the sale, the modules, the signals, the settings, the sync
// state, the cashier and the exits. Collapsed it shows icons; expanded, labels and key caps.
class SideRail final : public QWidget
{
    Q_OBJECT

public:
    SideRail(RailSpec spec, bool collapsed, bool overlay, QWidget *parent = nullptr);
    ~SideRail() override;

    bool isCollapsed() const { return _collapsed; }
    bool isOverlay() const { return _overlay; }
    // The person menu of the collapsed rail.
    LMenuController &personMenu() { return *_menu; }
    void openPersonMenu();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // A collapsed rail shorter than its entries draws them lower, down to icons alone, so that every
    // entry stays in sight without a scroll bar.
    void fitEntries();

    QWidget *buildEntries();
    QWidget *buildEntry(const SaleAction &action);
    QWidget *buildSignals(const SaleAction &action);
    QWidget *buildToggle();
    QWidget *buildBottomCollapsed();
    QWidget *buildBottomExpanded();
    QWidget *buildExitRow();
    QWidget *buildPersonMenu();

    RailSpec _spec;
    bool _collapsed;
    bool _overlay;
    std::unique_ptr<LMenuController> _menu;
    QWidget *_avatar = nullptr;
    QWidget *_bottom = nullptr;
    // The collapsed entries with their label and their full height.
    struct FittedEntry
    {
        QWidget *tile;
        QWidget *label;
        int fullHeight;
    };
    std::vector<FittedEntry> _fitted;
};

// The row with the cashier's initials, name and shift, as the expanded rail and the phone's
// "Más" screen show it; a tap changes cashier.
QWidget *railPersonRow(const RailSpec &spec);
