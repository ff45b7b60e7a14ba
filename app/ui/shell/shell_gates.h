#pragma once

#include "domain/base/timestamp.h"
#include "domain/business/business_settings.h"
#include "domain/business/cashier.h"
#include "domain/cash/shift.h"

#include <QString>

#include <optional>

class Register;

// The one screen that fills the register's window, in the order the shell tries them.
enum class ShellGate {
    onboarding,    // the business has not finished its first questions
    waiting,       // onboarding is done but the business settings are not stored yet
    signIn,        // nobody is signed in
    pendingCut,    // the open shift must be counted and cut first
    openShift,     // shifts are in use and none is open
    exchangeRates, // the open shift lacks today's rate of an additional currency
    selling,       // the sale screen
};

// What the gates look at: the stored state of the register and the shell's own choices.
struct ShellFacts
{
    bool onboardingDone = false;
    bool settingsStored = false;
    // The business settings as read at this refresh: every screen and action of the refresh
    // takes them from here instead of reading them again.
    std::optional<BusinessSettings> settings;
    bool shiftsEnabled = true;
    std::optional<Cashier> cashier;
    // The open shift; looked up only when shifts are in use.
    std::optional<Shift> openShift;
    bool openShiftNeedsCut = false;
    bool ratesMissing = false;
    // The cashier chose to manage the store without opening a shift.
    bool withoutShift = false;
    // The shift whose pending cut an owner or administrator chose to pass over.
    std::optional<QString> acknowledgedCut;
};

// The first gate whose condition holds.
ShellGate gateOf(const ShellFacts &facts);

// Whether the window should be full screen: signed in, onboarding done, and shifts off or an open
// shift without a pending cut. The rates gate and working without a shift do not enter into it.
bool isSelling(const ShellFacts &facts);

// Whether the cut of the open shift still stops the shell.
bool cutPending(const ShellFacts &facts);

// Reads the stored part of the facts from the open register at `now`; the shell's own choices
// (cashier, without-shift, acknowledged cut) are passed in.
ShellFacts readShellFacts(Register &reg, const Timestamp &now, std::optional<Cashier> cashier,
                          bool withoutShift, std::optional<QString> acknowledgedCut);

// Who may manage the store without opening a shift: anyone who may create products, change
// prices or see reports (owners and administrators always may).
bool mayWorkWithoutShift(const Cashier &cashier);
// Who is offered to continue a pending cut or to turn the device into a price checker.
bool isOwnerOrAdmin(const Cashier &cashier);

// The module switches as one text that changes when any of them does.
QString moduleSwitchesOf(const BusinessSettings &settings);
