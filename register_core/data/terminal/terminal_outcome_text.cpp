/*
 * Picks the cashier's text for a charge by its outcome kind; an approved kind gets the same text
 * as an unknown one.
 */
#include "data/terminal/terminal_outcome_text.h"

QString unpaidOutcomeText(TerminalOutcomeKind kind, const std::optional<QString> &message,
                          const std::optional<QString> &note)
{
    switch (kind) {
    case TerminalOutcomeKind::declined:
        // The checkout's message wins over the journal note. With neither, trimming leaves just
        // "Rechazada."
        return (QStringLiteral("Rechazada. ") + message.value_or(note.value_or(QString()))).trimmed();
    case TerminalOutcomeKind::canceled:
        return QStringLiteral("Cancelada. No se cobró.");
    case TerminalOutcomeKind::expired:
        return QStringLiteral("Venció sin que se pasara la tarjeta. No se cobró.");
    case TerminalOutcomeKind::approved:
    case TerminalOutcomeKind::unknown:
        break;
    }
    return message.value_or(QStringLiteral("No se sabe si se cobró: quedó por conciliar."));
}
