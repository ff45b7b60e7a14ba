/*
 * Builds the staff screen from the register's stores and the shell's collaborators; the widget is
 * created without a parent, so the caller takes it over.
 */
#include "ui/staff/staff_module.h"

#include "ui/staff/staff_screen.h"

QWidget *makeStaffModule(const StaffStores &stores, StaffCollaborators collaborators)
{
    StaffScreenInputs inputs;
    inputs.repository = &stores.cashiers;
    inputs.signedIn = std::move(collaborators.signedIn);
    inputs.onBack = std::move(collaborators.onBack);
    inputs.locale = collaborators.locale;
    return new StaffScreen(std::move(inputs));
}
