#pragma once

#include "data/sync/pull_synchronizer.h"
#include "domain/business/cashier.h"
#include "session/sign_in_stores.h"

#include <QString>

#include <functional>
#include <optional>

class QWidget;

// What the sign-in screen hands back to the shell, and the lines the shell writes for it.
struct SignInCollaborators
{
    // The person who passed; the shell decides whether they may start or resume work.
    std::function<void(const Cashier &)> onSignedIn;
    // Asks the panel for the people now; none shows no sync button.
    std::function<void()> syncNow{};
    std::function<void()> onPeopleChanged{};
    // The pull whose progress the waiting card shows; none without a server.
    PullProgressWatch watchPull{};
    QString businessName{};
    QString placeLine{};
    std::optional<QString> shiftLine{};
    std::optional<QString> versionText{};
};

// The sign-in screen over the register's people: by person number when anybody has one, else by
// PIN; the first person is created from here, before anyone can act.
QWidget *makeSignInModule(const SignInStores &stores, SignInCollaborators collaborators);
