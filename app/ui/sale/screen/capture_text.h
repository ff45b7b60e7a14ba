#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

// What a text submitted in the capture field asks for.
struct CaptureRequest
{
    // "$amount*code": sell the code for that amount of money.
    std::optional<qint64> amountCents{};
    QString code{};
    double quantity = 1;
    // A quantity was typed before the "*": no weight is asked and no scale label is read.
    bool hasPrefix = false;
    // The prefix used a comma the register cannot read without guessing; the capture is refused
    // with this message rather than read as 1 or as a hundred-fold quantity.
    QString refusal{};
};

// "$" amount "*" code, when the text is one: an amount that reads as money and a code after the
// first "*" (at least one character between "$" and "*", and something after it).
std::optional<CaptureRequest> readAmountCapture(const QString &text);

// Reads a trimmed, non-empty capture text: a sale by amount, a quantity prefix ("3*7501") or a
// plain code. A prefix that is no number counts as 1; a "*" in the first place is part of the code.
CaptureRequest readCapture(const QString &text);
