#pragma once

#include "data/terminal/terminal_checkout_types.h"

#include <QString>

#include <optional>

// What a charge that took no money says to the cashier, by how it ended: refused, cancelled,
// expired, or unknown (left to reconcile). The message is the checkout's own word when it gave
// one; the note is the journal entry's.
QString unpaidOutcomeText(TerminalOutcomeKind kind, const std::optional<QString> &message,
                          const std::optional<QString> &note);
