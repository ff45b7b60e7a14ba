#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The longest note a sale keeps, in UTF-16 code units.
constexpr int noteLimit = 120;

// The one cleaning of a sale's note: white-space runs become one blank, the ends are trimmed, a blank
// note is none, and a longer note is cut at `noteLimit` (the cut is not trimmed again).
std::optional<QString> normalizeNote(const std::optional<QString> &note);

// The note as printed lines of at most `width` characters, starting with "Nota: ". Lines break at
// blanks; a word longer than the width is cut into pieces. A width below 1 is taken as 1, so a
// mistaken width never loops. Empty when there is no note.
QStringList ticketNoteLines(const std::optional<QString> &note, int width);
