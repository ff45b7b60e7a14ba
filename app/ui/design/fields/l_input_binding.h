#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class LTextController;
class QWidget;

// How the system's on-screen keyboard should read an input; on a desktop it sets input hints.
enum class LKeyboardType { text, multiline, number, decimal, phone };

// A filter applied to typing: given the text before and after an edit, the text to keep.
using LInputFilter = std::function<QString(const QString &before, const QString &after)>;

struct LInputBindingSpec
{
    LTextController *controller = nullptr;
    std::function<void(const QString &)> onChanged{};
    std::function<void(const QString &)> onSubmitted{};
    LKeyboardType keyboardType = LKeyboardType::text;
    QList<LInputFilter> inputFilters{};
    std::optional<int> maxLength{};
    bool obscured = false;
    bool selectionAllowed = true;
    bool autofocus = false;
};

// Ties an input (QLineEdit or QPlainTextEdit) to the screen's controller and callbacks: typing is
// filtered, written into the controller and reported; the controller's changes are shown.
class LInputBinding final : public QObject
{
    Q_OBJECT

public:
    LInputBinding(QWidget *input, LInputBindingSpec spec);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QString text() const;
    void showController();
    void edited();

    QWidget *_input;
    LInputBindingSpec _spec;
    QString _before;
    bool _showing = false;
    bool _focusedOnce = false;
};
