#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QWidget;

// A key that starts an action: one key, with or without Shift.
struct KeyActivator
{
    int key = 0;
    bool shift = false;

    bool operator==(const KeyActivator &) const = default;
};

// One thing the cashier can start from the sale screen; the shell builds them, the screen shows,
// binds and runs them.
struct SaleAction
{
    using Run = std::function<QCoro::Task<>(QWidget *context, std::optional<int> selectedLine)>;

    QString id;
    std::optional<QString> group{};
    QString label{};
    QString icon{};
    std::optional<KeyActivator> activator{};
    std::optional<QString> keyLabel{};
    Run run{};

    SaleAction inGroup(std::optional<QString> newGroup) const;
};

// The number of an action's function key ("F9" → 9), 99 for any other key or none: the function
// row and its keys are sorted by it.
int keyOrder(const SaleAction &action);
