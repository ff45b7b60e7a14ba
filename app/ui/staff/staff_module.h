#pragma once

#include "domain/business/cashier.h"
#include "session/staff_stores.h"

#include <functional>
#include <optional>

class LocaleController;
class QWidget;

// What the staff screen takes from the shell besides the register's people.
struct StaffCollaborators
{
    // Who is at the register; an owner or administrator sees the people without asking again.
    std::optional<Cashier> signedIn{};
    // Closes the screen; none when there is nothing to go back to.
    std::function<void()> onBack{};
    // Takes the signed-in person's own language change at once; may be absent.
    LocaleController *locale = nullptr;
};

// The people who may use the register, their roles and what cashiers may do.
QWidget *makeStaffModule(const StaffStores &stores, StaffCollaborators collaborators);
