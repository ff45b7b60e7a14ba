#pragma once

#include "session/onboarding_stores.h"
#include "ui/onboarding/onboarding_flow.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class BaseCatalog;
class QWidget;
struct OnboardingResult;

// What the first-run wizard takes from the shell besides the register's stores.
struct OnboardingCollaborators
{
    OnboardingAccount account;
    std::function<void(const OnboardingResult &)> onFinished;
    // Asks the panel for the business now; none offers no sync.
    std::function<void()> syncNow{};
    // The starter catalogue start-up loads; none offers no starter products (the wizard then counts
    // them as unavailable).
    std::function<QCoro::Task<std::shared_ptr<const BaseCatalog>>()> loadStarterCatalog{};
    // The sync state beside the product count of the last step; none shows no pill.
    std::function<QWidget *()> syncPill{};
    // Opens the catalogue import over the wizard and completes once it is closed; none reads no
    // file (the wizard goes on to its summary).
    std::function<QCoro::Task<>(QPointer<QWidget>)> importFromFile{};
    std::optional<QString> versionText{};
};

// The first-run wizard over the register's stores. Nobody can be signed in before the business
// exists: its steps act for the first person.
QWidget *makeOnboardingModule(const OnboardingStores &stores, OnboardingCollaborators collaborators);
