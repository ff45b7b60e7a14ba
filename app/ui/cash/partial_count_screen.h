/*
 * Declares the widget that counts the cash of a single currency and the bundle of values and
 * callbacks it is built from. The bundle's repository and clock are plain pointers that free
 * nothing, while the screen can also hold a repository of its own. The count, the round number and
 * the two text controllers are members, so they outlast a single call to record() or refresh().
 */
#pragma once

#include "domain/cash/currency.h"
#include "domain/cash/drawer_count.h"
#include "ui/cash/partial_count_repository.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class Clock;
class LTextController;
class LTextLabel;
class QBoxLayout;
class QVBoxLayout;
class DenominationGrid;
struct CashStores;

struct PartialCountScreenInput
{
    Currency primary;
    std::optional<QString> shiftId;
    qint64 expected = 0;
    PartialCountRepository *repository = nullptr;
    const Clock *clock = nullptr;
    std::function<void()> onLeave;
};

// A count of the drawer's primary cash in the middle of a shift, kept on this register only.
class PartialCountScreen final : public QWidget
{
    Q_OBJECT

public:
    explicit PartialCountScreen(PartialCountScreenInput input, QWidget *parent = nullptr);
    // The screen of the open shift, with its own store over the register's database.
    static PartialCountScreen *forOpenShift(const CashStores &stores, std::function<void()> onLeave,
                                            QWidget *parent = nullptr);

    qint64 counted() const;
    void record();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *buildCard();
    void refresh();

    PartialCountScreenInput _input;
    // Holds a store the screen has to keep alive itself; _input.repository is a plain pointer and
    // keeps nothing alive.
    std::unique_ptr<PartialCountRepository> _ownRepository;
    DrawerCount _count;
    LTextController *_total;
    LTextController *_note;
    int _round = 0;
    QVBoxLayout *_cardHolder = nullptr;
    QBoxLayout *_body = nullptr;
    QWidget *_panel = nullptr;
    LTextLabel *_countedLine = nullptr;
    LTextLabel *_difference = nullptr;
    LTextLabel *_confirmation = nullptr;
    QVBoxLayout *_list = nullptr;
    std::vector<DenominationGrid *> _grids;
};
