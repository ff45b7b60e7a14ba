/*
 * Keeps a text widget and an optional text controller in step, applying filters, a length limit
 * and selection rules on the way. The user's edits run through edited, which cleans the text,
 * stores it in the controller and then calls onChanged; a change in the controller runs through
 * showController into the widget. _showing is raised while either side is being written, so that
 * one path does not set off the other. _before holds the last accepted text, against which an edit
 * is compared.
 */
#include "ui/design/fields/l_input_binding.h"

#include "ui/design/fields/l_text_controller.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBlock>

namespace {

// Hints steer an input method such as an on-screen keyboard; they do not stop other characters
// typed on a hardware keyboard or pasted, which is left to the filters.
Qt::InputMethodHints hintsFor(LKeyboardType type)
{
    switch (type) {
    case LKeyboardType::number:
        return Qt::ImhDigitsOnly;
    case LKeyboardType::decimal:
        return Qt::ImhFormattedNumbersOnly;
    case LKeyboardType::phone:
        return Qt::ImhDialableCharactersOnly;
    case LKeyboardType::text:
    case LKeyboardType::multiline:
        break;
    }
    return Qt::ImhNone;
}

bool isSelectionKey(const QKeyEvent *key)
{
    return key->matches(QKeySequence::Copy) || key->matches(QKeySequence::Cut)
           || key->matches(QKeySequence::Paste) || key->matches(QKeySequence::SelectAll)
           || key->matches(QKeySequence::SelectNextChar) || key->matches(QKeySequence::SelectPreviousChar)
           || key->matches(QKeySequence::SelectStartOfLine) || key->matches(QKeySequence::SelectEndOfLine)
           || key->matches(QKeySequence::SelectNextWord) || key->matches(QKeySequence::SelectPreviousWord);
}

} // namespace

LInputBinding::LInputBinding(QWidget *input, LInputBindingSpec spec)
    : QObject(input)
    , _input(input)
    , _spec(std::move(spec))
{
    input->setInputMethodHints(hintsFor(_spec.keyboardType)
                               | (_spec.obscured ? Qt::ImhHiddenText : Qt::ImhNone));
    input->installEventFilter(this);
    if (auto *line = qobject_cast<QLineEdit *>(input)) {
        if (_spec.maxLength) {
            line->setMaxLength(*_spec.maxLength);
        }
        if (_spec.obscured) {
            line->setEchoMode(QLineEdit::Password);
            // Each character shows as a bullet "•".
            line->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 8226; "
                                               "background: transparent; border: none; }"));
        }
        // textEdited reports the user's edits and not setText, so this path needs no guard.
        // QPlainTextEdit has only textChanged, which fires for both and is therefore checked
        // against _showing below.
        connect(line, &QLineEdit::textEdited, this, &LInputBinding::edited);
        connect(line, &QLineEdit::returnPressed, this, [this] {
            if (_spec.onSubmitted) {
                _spec.onSubmitted(text());
            }
        });
        connect(line, &QLineEdit::selectionChanged, this, [this, line] {
            if (!_spec.selectionAllowed && line->hasSelectedText()) {
                line->deselect();
            }
            // Without a selection both ends are the cursor position. Skipped while showController
            // is moving the selection, which would otherwise be echoed to the controller halfway
            // through.
            if (_spec.controller != nullptr && !_showing) {
                const int start = line->hasSelectedText() ? line->selectionStart() : line->cursorPosition();
                _spec.controller->setSelection(start, line->hasSelectedText() ? line->selectionEnd()
                                                                              : line->cursorPosition());
            }
        });
        if (!_spec.selectionAllowed) {
            line->setContextMenuPolicy(Qt::NoContextMenu);
            line->setDragEnabled(false);
        }
    } else if (auto *plain = qobject_cast<QPlainTextEdit *>(input)) {
        connect(plain, &QPlainTextEdit::textChanged, this, [this] {
            if (!_showing) {
                edited();
            }
        });
        if (!_spec.selectionAllowed) {
            plain->setContextMenuPolicy(Qt::NoContextMenu);
        }
    }
    if (_spec.controller != nullptr) {
        connect(_spec.controller, &LTextController::changed, this, &LInputBinding::showController);
        // A field may outlive its controller by a moment while its owner is torn down, and losing
        // the focus then still reports a selection: it must not reach a controller that is gone.
        connect(_spec.controller, &QObject::destroyed, this, [this] { _spec.controller = nullptr; });
        showController();
    }
    _before = text();
}

QString LInputBinding::text() const
{
    if (const auto *line = qobject_cast<const QLineEdit *>(_input)) {
        return line->text();
    }
    if (const auto *plain = qobject_cast<const QPlainTextEdit *>(_input)) {
        return plain->toPlainText();
    }
    return {};
}

void LInputBinding::showController()
{
    if (_spec.controller == nullptr || _showing) {
        return;
    }
    _showing = true;
    const QString wanted = _spec.controller->text();
    if (auto *line = qobject_cast<QLineEdit *>(_input)) {
        // setText also moves the cursor and clears the undo history, so it is skipped when the
        // text already matches.
        if (line->text() != wanted) {
            line->setText(wanted);
        }
        const int start = _spec.controller->selectionStart();
        const int end = _spec.controller->selectionEnd();
        if (start == end) {
            line->setCursorPosition(end);
        } else {
            line->setSelection(start, end - start);
        }
    } else if (auto *plain = qobject_cast<QPlainTextEdit *>(_input)) {
        if (plain->toPlainText() != wanted) {
            plain->setPlainText(wanted);
        }
    }
    _before = wanted;
    _showing = false;
}

void LInputBinding::edited()
{
    QString after = text();
    // Each filter gets the last accepted text and the result of the filter before it. The length
    // limit follows: in a QPlainTextEdit, a filter that drops hyphens turns "12-345" into "12345",
    // and a limit of 4 leaves "1234".
    for (const LInputFilter &filter : _spec.inputFilters) {
        after = filter(_before, after);
    }
    if (_spec.maxLength && after.size() > *_spec.maxLength) {
        after = after.left(*_spec.maxLength);
    }
    if (after != text()) {
        _showing = true;
        if (auto *line = qobject_cast<QLineEdit *>(_input)) {
            line->setText(after);
        } else if (auto *plain = qobject_cast<QPlainTextEdit *>(_input)) {
            plain->setPlainText(after);
            // setPlainText leaves the cursor at the start, unlike QLineEdit::setText, which puts
            // it at the end.
            plain->moveCursor(QTextCursor::End);
        }
        _showing = false;
    }
    // A refused character ends here: if a digits filter turned "12a" back into "12", the widget is
    // already restored and nobody is notified.
    if (after == _before) {
        return;
    }
    _before = after;
    if (_spec.controller != nullptr) {
        _showing = true;
        _spec.controller->setText(after);
        _showing = false;
    }
    // Called once the controller has the new text and the flag is down, so the callback can read
    // the controller, as LExpiryField does in rebuild, or set another text there.
    if (_spec.onChanged) {
        _spec.onChanged(after);
    }
}

bool LInputBinding::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != _input) {
        return false;
    }
    // _focusedOnce limits this to the first show, so hiding and showing the input again does not
    // pull the focus back.
    if (event->type() == QEvent::Show && _spec.autofocus && !_focusedOnce) {
        _focusedOnce = true;
        _input->setFocus(Qt::OtherFocusReason);
    }
    if (_spec.selectionAllowed) {
        return false;
    }
    if (event->type() == QEvent::KeyPress && isSelectionKey(static_cast<QKeyEvent *>(event))) {
        return true;
    }
    // A double click would select a word, so it is swallowed before the input sees it.
    if (event->type() == QEvent::MouseButtonDblClick) {
        return true;
    }
    return false;
}
