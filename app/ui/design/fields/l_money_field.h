#pragma once

#include "ui/design/fields/l_input_binding.h"
#include "ui/design/fields/l_input_decoration.h"

#include <QWidget>

class QLineEdit;
class LTextController;

struct LTextFieldSpec
{
    QString fieldKey{};
    LTextController *controller = nullptr;
    std::optional<QString> label{};
    std::optional<QString> hint{};
    std::optional<QString> helpText{};
    std::optional<QString> error{};
    bool autofocus = false;
    std::function<void(const QString &)> onChanged{};
    std::function<void(const QString &)> onSubmitted{};
    std::optional<LKeyboardType> keyboardType{};
    QList<LInputFilter> inputFilters{};
    int maxLines = 1;
    std::optional<int> minLines{};
    std::optional<int> maxLength{};
    bool obscured = false;
    bool tabularFigures = false;
    bool selectionAllowed = true;
};

// A labelled text input. It holds no value: the text lives in the screen's controller.
class LTextField final : public QWidget
{
    Q_OBJECT

public:
    explicit LTextField(LTextFieldSpec spec, QWidget *parent = nullptr);

    // The inner input (a QLineEdit, or a QPlainTextEdit for several lines), keyed by the field key.
    QWidget *input() const { return _input; }
    LDecoratedInput *decorated() const { return _decorated; }

private:
    QWidget *_input;
    LDecoratedInput *_decorated;
};

// The framed decoration as a text field draws it.
LInputDecoration textFieldDecoration(const LTextFieldSpec &spec);

struct LMoneyFieldSpec
{
    QString fieldKey{};
    LTextController *controller = nullptr;
    std::optional<QString> label{};
    std::optional<QString> helpText{};
    std::optional<QString> error{};
    std::optional<QString> prefix{};
    std::optional<QString> suffix{};
    std::optional<QString> hint{};
    bool autofocus = false;
    std::function<void(const QString &)> onChanged{};
    std::function<void(const QString &)> onSubmitted{};
    LKeyboardType keyboardType = LKeyboardType::decimal;
    QList<LInputFilter> inputFilters{};
    qreal figureSize = 34;
    bool obscured = false;
};

// A large-figure input for amounts, quantities, weights, PINs, phones and codes. It shows the text
// exactly as typed; only the caller's filters restrict it.
class LMoneyField final : public QWidget
{
    Q_OBJECT

public:
    explicit LMoneyField(LMoneyFieldSpec spec, QWidget *parent = nullptr);

    QLineEdit *input() const { return _input; }
    QRectF boxRect() const { return _box; }
    QColor boxFill() const;
    QColor boxBorder() const;
    bool showsLabel() const { return _spec.label.has_value(); }
    // The label painted above the box; empty when it has none.
    QString label() const { return _spec.label.value_or(QString()); }
    // Where the input starts inside the box.
    qreal inputLeft() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    qreal labelBlock() const;
    qreal boxHeight() const;
    LTextStyle sideStyle() const;
    LMoneyFieldSpec _spec;
    QLineEdit *_input;
    QRectF _box;
};

struct LSearchFieldSpec
{
    QString fieldKey{};
    LTextController *controller = nullptr;
    std::optional<QString> hint{};
    std::function<void(const QString &)> onChanged{};
    std::function<void(const QString &)> onSubmitted{};
    bool autofocus = false;
};

// A 48-high search box with the search icon at its start.
class LSearchField final : public QWidget
{
    Q_OBJECT

public:
    explicit LSearchField(const LSearchFieldSpec &spec, QWidget *parent = nullptr);
    QLineEdit *input() const { return _input; }
    LDecoratedInput *decorated() const { return _decorated; }

private:
    QLineEdit *_input;
    LDecoratedInput *_decorated;
};
