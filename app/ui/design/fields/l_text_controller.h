#pragma once

#include <QObject>
#include <QString>

// The text of an input and its selection, owned by the screen: fields show it and write typing
// back into it, so the screen reads and sets the text without holding the field.
class LTextController final : public QObject
{
    Q_OBJECT

public:
    explicit LTextController(const QString &text = {}, QObject *parent = nullptr);

    const QString &text() const { return _text; }
    int selectionStart() const { return _selectionStart; }
    int selectionEnd() const { return _selectionEnd; }

    // Sets the text with the cursor at its end.
    void setText(const QString &text);
    void setSelection(int start, int end);

signals:
    void changed();

private:
    QString _text;
    int _selectionStart = 0;
    int _selectionEnd = 0;
};
