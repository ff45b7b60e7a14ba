/*
 * Keeps a text and a selection inside its bounds, and emits changed only on a real difference, so
 * a listener that writes the same state back starts no loop.
 */
#include "ui/design/fields/l_text_controller.h"

LTextController::LTextController(const QString &text, QObject *parent)
    : QObject(parent)
    , _text(text)
    , _selectionStart(int(text.size()))
    , _selectionEnd(int(text.size()))
{
}

void LTextController::setText(const QString &text)
{
    if (text == _text) {
        return;
    }
    _text = text;
    _selectionStart = _selectionEnd = int(text.size());
    emit changed();
}

// The ends are clamped separately and not sorted.
void LTextController::setSelection(int start, int end)
{
    start = qBound(0, start, int(_text.size()));
    end = qBound(0, end, int(_text.size()));
    if (start == _selectionStart && end == _selectionEnd) {
        return;
    }
    _selectionStart = start;
    _selectionEnd = end;
    emit changed();
}
