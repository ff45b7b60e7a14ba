#pragma once

#include <QCoro/QCoroTask>

#include <functional>

class Cashier;
class QWidget;
class Register;

// Asks the server to switch autonomous handling; true when it agreed.
using ShellAutonomySwitch = std::function<QCoro::Task<bool>(bool on)>;

// The suggestions screen for the person who passed the reports gate: an owner or administrator
// decides, anyone else only reads what is not about people.
QWidget *intelligencePage(Register &reg, const Cashier &allowed, ShellAutonomySwitch onAutonomy);

// How many suggestions the screen would list for this person now.
int pendingSuggestionsFor(Register &reg, const Cashier &cashier);
