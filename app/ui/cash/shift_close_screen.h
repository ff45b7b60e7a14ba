#pragma once

#include "ui/cash/shift_close_logic.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class CashBox;
class LPrimaryButton;
class LTextController;
class LTextLabel;
class QBoxLayout;
class QHBoxLayout;
class QStackedWidget;
class QVBoxLayout;
class DenominationGrid;

// Answers whether a PIN may close the shift (the person number is not asked here).
using ShiftPinCheck = std::function<QCoro::Task<bool>(std::optional<qint64> personNumber, QString pin)>;

struct ShiftCloseScreenInput
{
    bool blind = false;
    QString cashierName;
    QString subtitle;
    bool canPrint = false;
    qint64 openingFloat = 0;
    std::vector<DrawerToClose> drawers; // the primary first; never empty
    ShiftPinCheck verifyPin;
    std::function<void(const ShiftCloseResult &)> onClosed;
    std::function<void()> onCancel;
};

// The shift close: every drawer counted piece by piece, one step per currency, the float to leave,
// a note, the report's print, and a PIN. It records nothing: the result goes to `onClosed`.
class ShiftCloseScreen final : public QWidget
{
    Q_OBJECT

public:
    explicit ShiftCloseScreen(ShiftCloseScreenInput input, QWidget *parent = nullptr);

    ShiftCloseLogic &logic() { return _logic; }
    // The main button: count the next pending drawer, or close.
    void pressMain();
    void pressPrimary();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // The count starts at once from the keyboard: the first field of the card on view takes the
    // focus, or the main button when the card has none.
    void focusCurrentCard();
    QWidget *buildHeader();
    QWidget *buildCountCard(int index);
    QWidget *buildPanel();
    void refresh();
    void refreshStepBar();
    void refreshSummary();
    void refreshPanel();
    // The float field shows what the next shift finds, except while it is being typed in: the line
    // under it says what is left then, and the field follows once the focus leaves it.
    void showFloatLeft();
    void arrange();
    void fitBody();
    QCoro::Task<> closeAsync();

    ShiftCloseScreenInput _input;
    ShiftCloseLogic _logic;
    bool _shown = false;
    QBoxLayout *_root = nullptr;
    QWidget *_left = nullptr;
    CashBox *_panel = nullptr;
    QHBoxLayout *_stepBar = nullptr;
    QStackedWidget *_cards = nullptr;
    QVBoxLayout *_summaryRows = nullptr;
    std::vector<LTextLabel *> _countedLabels;
    std::vector<LTextLabel *> _pieceLabels;
    std::vector<DenominationGrid *> _grids;
    LPrimaryButton *_next = nullptr;
    LTextLabel *_nextHint = nullptr;
    LTextLabel *_panelTitle = nullptr;
    QVBoxLayout *_breakdown = nullptr;
    QVBoxLayout *_result = nullptr;
    QVBoxLayout *_noteHolder = nullptr;
    QString _noteHintShown;
    QWidget *_floatBox = nullptr;
    LTextLabel *_limitLine = nullptr;
    LTextLabel *_withdrawLine = nullptr;
    QWidget *_printRow = nullptr;
    LPrimaryButton *_main = nullptr;
    LTextLabel *_hint = nullptr;
    LTextController *_note = nullptr;
    LTextController *_float = nullptr;
    bool _wide = true;
};
