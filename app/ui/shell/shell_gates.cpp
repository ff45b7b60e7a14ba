/*
 * Gathers the register's stored state and the shell's own choices into one ShellFacts value and
 * decides from it which screen fills the window. readShellFacts does the reading; gateOf and
 * isSelling look only at the result, so both judge the same moment.
 */
#include "ui/shell/shell_gates.h"

#include "data/currencies/currency_repository.h"
#include "data/settings/business_settings_repository.h"
#include "data/shifts/shift_repository.h"
#include "session/register.h"

bool cutPending(const ShellFacts &facts)
{
    // The acknowledgement names one shift, so passing over the cut of shift A does not silence the
    // cut of a later shift B.
    return facts.openShift && facts.openShiftNeedsCut && facts.acknowledgedCut != facts.openShift->id;
}

ShellGate gateOf(const ShellFacts &facts)
{
    if (!facts.onboardingDone) {
        return ShellGate::onboarding;
    }
    if (!facts.settingsStored) {
        return ShellGate::waiting;
    }
    if (!facts.cashier) {
        return ShellGate::signIn;
    }
    if (cutPending(facts)) {
        return ShellGate::pendingCut;
    }
    if (facts.shiftsEnabled && !facts.openShift && !facts.withoutShift) {
        return ShellGate::openShift;
    }
    // Reached without an open shift when shifts are off or the cashier works without one; missing
    // rates stop only an open shift.
    if (facts.openShift && facts.ratesMissing) {
        return ShellGate::exchangeRates;
    }
    return ShellGate::selling;
}

bool isSelling(const ShellFacts &facts)
{
    if (!facts.settingsStored || !facts.cashier || !facts.onboardingDone) {
        return false;
    }
    if (!facts.shiftsEnabled) {
        return true;
    }
    return facts.openShift.has_value() && !cutPending(facts);
}

ShellFacts readShellFacts(Register &reg, const Timestamp &now, std::optional<Cashier> cashier,
                          bool withoutShift, std::optional<QString> acknowledgedCut)
{
    ShellFacts facts;
    facts.cashier = std::move(cashier);
    facts.withoutShift = withoutShift;
    facts.acknowledgedCut = std::move(acknowledgedCut);
    facts.onboardingDone = reg.settings().readDraft().onboardingDone;
    facts.settings = reg.settings().read();
    const std::optional<BusinessSettings> &settings = facts.settings;
    facts.settingsStored = settings.has_value();
    // The shift fields keep their defaults here. gateOf does not get as far as them, because it
    // has already answered onboarding, waiting or signIn.
    if (!facts.onboardingDone || !settings || !facts.cashier) {
        return facts;
    }
    facts.shiftsEnabled = settings->shiftsEnabled;
    // With shifts off no shift is looked up, so a shift left open in the store can raise neither
    // the cut gate nor the rates gate.
    if (!settings->shiftsEnabled) {
        return facts;
    }
    facts.openShift = reg.shifts().currentOpen();
    if (facts.openShift) {
        facts.openShiftNeedsCut = facts.openShift->needsCut(now);
        facts.ratesMissing = !reg.currencies().missingRates(facts.openShift->id).empty();
    }
    return facts;
}

bool mayWorkWithoutShift(const Cashier &cashier)
{
    return cashier.can(CashierPermission::createProduct) || cashier.can(CashierPermission::changePrice)
           || cashier.can(CashierPermission::viewReports);
}

bool isOwnerOrAdmin(const Cashier &cashier)
{
    return cashier.role == CashierRole::owner || cashier.role == CashierRole::admin;
}

QString moduleSwitchesOf(const BusinessSettings &settings)
{
    QString switches;
    for (const char *module : {"inventory", "credit", "wholesale", "shifts", "customers", "suppliers"}) {
        switches += settings.moduleEnabled(QString::fromLatin1(module)) ? QLatin1Char('1') : QLatin1Char('0');
    }
    return switches;
}
