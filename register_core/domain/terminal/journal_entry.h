#pragma once

#include "domain/base/json.h"
#include "domain/base/timestamp.h"
#include "domain/terminal/terminal_charge.h"

#include <QString>

#include <optional>

// Where a card charge stands for the register. sending, pending and approved are unresolved:
// money may have been taken and no sale holds it yet.
enum class JournalState { sending, pending, approved, settled, closed, released };

QString journalStateName(JournalState state);
bool isUnresolved(JournalState state);

// One card charge of the charge journal.
struct ChargeJournalEntry
{
    QString chargeId{};
    qint64 amount = 0;
    QString provider{};
    Timestamp createdAt{};
    std::optional<QString> description{};
    JournalState state = JournalState::sending;
    std::optional<TerminalCharge> charge{};
    std::optional<QString> note{};
    std::optional<QString> saleReference{};

    bool isUnresolved() const { return ::isUnresolved(state); }

    Json toJson() const;
    // Throws FormatError for an element that is not an object or lacks a text "chargeId" or a
    // numeric "amount". A state it cannot read becomes sending: a charge of uncertain outcome.
    static ChargeJournalEntry fromJson(const Json &json);

    bool operator==(const ChargeJournalEntry &) const = default;
};
