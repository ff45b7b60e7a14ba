/*
 * Turns a sale's free-text note into printable lines: the text is cleaned first, then broken
 * greedily into words, so the wrapping always works on cleaned text.
 */
#include "ticket/ticket_note.h"

std::optional<QString> normalizeNote(const std::optional<QString> &note)
{
    if (!note) {
        return std::nullopt;
    }
    QString cleaned;
    cleaned.reserve(note->size());
    bool inBlank = false;
    for (const QChar character : *note) {
        if (character.isSpace()) {
            inBlank = true;
            continue;
        }
        // The blank is held back until a visible character follows it, which drops trailing white
        // space; the empty test drops leading white space.
        if (inBlank && !cleaned.isEmpty()) {
            cleaned.append(QLatin1Char(' '));
        }
        inBlank = false;
        cleaned.append(character);
    }
    if (cleaned.isEmpty()) {
        return std::nullopt;
    }
    return cleaned.left(noteLimit);
}

QStringList ticketNoteLines(const std::optional<QString> &note, int width)
{
    const std::optional<QString> normalized = normalizeNote(note);
    if (!normalized) {
        return {};
    }
    const qsizetype limit = std::max(width, 1);
    QStringList lines;
    QString current;
    const QStringList words = (QStringLiteral("Nota: ") + *normalized).split(QLatin1Char(' '));
    for (QString word : words) {
        // With a width of 4, "Nota:" gives the line "Nota" and leaves ":" to start the next one.
        while (word.size() > limit) {
            if (!current.isEmpty()) {
                lines.append(current);
                current.clear();
            }
            lines.append(word.left(limit));
            word = word.mid(limit);
        }
        // A note cut right after a blank ends in an empty word.
        if (word.isEmpty()) {
            continue;
        }
        const QString candidate = current.isEmpty() ? word : current + QLatin1Char(' ') + word;
        // `current` cannot be empty here, since a word standing alone already fits.
        if (candidate.size() > limit) {
            lines.append(current);
            current = word;
        } else {
            current = candidate;
        }
    }
    if (!current.isEmpty()) {
        lines.append(current);
    }
    return lines;
}
