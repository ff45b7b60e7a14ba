/*
 * Wires the sign-in screen to the cashier repository and the caller's hooks. The lambdas copy the
 * identity but refer to the repository, which therefore has to outlive the screen. The screen is
 * marked NobodySignedInYet before it is handed back, so permission checks made inside it let the
 * action through.
 */
#include "ui/access/sign_in_module.h"

#include "data/cashiers/cashier_repository.h"
#include "domain/events/event.h"
#include "ui/access/cashier_login_screen.h"
#include "ui/access/permission_gate.h"

#include <algorithm>

QWidget *makeSignInModule(const SignInStores &stores, SignInCollaborators collaborators)
{
    CashierRepository &cashiers = stores.cashiers;
    const Identity identity = stores.identity;
    CashierLoginInputs inputs;
    inputs.candidates = [&cashiers, identity] {
        return cashiers.signInCandidates(identity.branchId, identity.registerId);
    };
    // Read once, to choose whether signing in by number is offered; inputs.candidates asks the
    // repository afresh on each call.
    const std::vector<Cashier> people = cashiers.signInCandidates(identity.branchId, identity.registerId);
    const bool anyNumber = std::any_of(people.begin(), people.end(),
                                       [](const Cashier &person) { return person.personNumber.has_value(); });
    if (anyNumber) {
        inputs.signInByNumber = [&cashiers, identity](qint64 number, QString pin) {
            return cashiers.signIn(identity.branchId, number, std::move(pin), identity.registerId);
        };
    }
    inputs.findByPin = [&cashiers](QString pin) { return cashiers.lookUpPin(std::move(pin)); };
    inputs.changePin = [&cashiers](QString id, QString pin) {
        return cashiers.changePin(std::move(id), std::move(pin));
    };
    inputs.onCreateFirst = [&cashiers](QString given, QString surnames, QString pin) {
        // The PIN and surnames swap places here: create() takes the PIN second. All three are
        // strings, so a wrong order would still compile.
        return cashiers.create(std::move(given), std::move(pin), std::move(surnames));
    };
    inputs.onSignedIn = std::move(collaborators.onSignedIn);
    // Without syncNow, onSync stays empty. The task ends as soon as sync() returns and doesn't
    // wait for work it may have started.
    if (collaborators.syncNow) {
        inputs.onSync = [sync = std::move(collaborators.syncNow)]() -> QCoro::Task<> {
            sync();
            co_return;
        };
    }
    inputs.onPeopleChanged = std::move(collaborators.onPeopleChanged);
    inputs.watchPull = std::move(collaborators.watchPull);
    inputs.businessName = std::move(collaborators.businessName);
    inputs.placeLine = std::move(collaborators.placeLine);
    inputs.shiftLine = std::move(collaborators.shiftLine);
    inputs.versionText = std::move(collaborators.versionText);
    auto *screen = new CashierLoginScreen(std::move(inputs), stores.clock);
    // The first person is created from here, before anyone can act.
    NobodySignedInYet::install(screen);
    return screen;
}
