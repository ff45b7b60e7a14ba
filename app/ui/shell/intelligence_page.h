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

// The pending suggestions and their approval for the products screen's rows, as this person may
// decide them (a cashier reads them; approving is refused for anyone but an owner or administrator).
struct ProductSuggestions;
ProductSuggestions productSuggestionsFor(Register &reg, const Cashier &cashier);

// How many suggestions the screen would list for this person now.
int pendingSuggestionsFor(Register &reg, const Cashier &cashier);
