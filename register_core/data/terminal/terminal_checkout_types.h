#pragma once

#include "domain/base/user_error.h"
#include "domain/terminal/journal_entry.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

enum class TerminalOutcomeKind { approved, declined, canceled, expired, unknown };

// How a charge ended for this call; unknown leaves the entry unresolved in the journal.
struct TerminalOutcome
{
    TerminalOutcomeKind kind = TerminalOutcomeKind::unknown;
    ChargeJournalEntry entry;
    std::optional<QString> message{};
};

enum class ChargePhase { sending, reconnecting, waiting, canceling, cancelRefused };

// A report to the caller while a charge runs.
struct ChargeProgress
{
    ChargePhase phase = ChargePhase::sending;
    std::optional<TerminalCharge> charge{};
    std::optional<QString> message{};
};

using ChargeProgressCallback = std::function<void(const ChargeProgress &)>;

// Lets the caller ask a running charge to cancel; only the first request counts.
class CancelSignal final
{
public:
    void request();
    bool isRequested() const { return _requested; }
    void onRequest(std::function<void()> callback) { _callbacks.push_back(std::move(callback)); }

private:
    bool _requested = false;
    std::vector<std::function<void()>> _callbacks;
};

// A new charge while earlier ones may still have taken money: they are reconciled first.
class UnresolvedChargeExists final : public UserError
{
public:
    explicit UnresolvedChargeExists(std::vector<ChargeJournalEntry> entries);

    const std::vector<ChargeJournalEntry> &entries() const { return _entries; }

private:
    std::vector<ChargeJournalEntry> _entries;
};
