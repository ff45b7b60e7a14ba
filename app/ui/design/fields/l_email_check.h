#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// What is wrong with an e-mail address, in the words shown under the field; none for an empty
// text or an address without a problem.
std::optional<QString> emailProblem(const QString &text);

// Up to four corrected addresses: the fix of a known misspelt domain, else the common domains
// that start with what was typed after the "@".
QStringList emailSuggestions(const QString &text);
