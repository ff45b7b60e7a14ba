/*
 * Declares a text field configured once through a spec struct and built around a QLineEdit that it
 * exposes for direct use. The spec is copied into the field at construction, and the border,
 * height and icon are worked out from that copy whenever they are needed.
 */
#pragma once

#include "ui/design/fields/l_input_binding.h"
#include "ui/design/tokens/l_tokens.h"

#include <QWidget>

#include <optional>

class LTextController;
class QLineEdit;

// The signal family's one-line text field; its border follows the focus.
struct SFieldSpec
{
    LTextController *controller = nullptr;
    QString fieldKey{};
    std::optional<QString> hint{};
    QString icon{};
    QColor iconColour = QColor::fromRgba(LPalette::muted);
    std::function<void(const QString &)> onChanged{};
    std::function<void(const QString &)> onSubmitted{};
    bool autofocus = false;
    // When empty, the height follows the control density of the place where the field stands.
    std::optional<qreal> height{};
    LKeyboardType keyboardType = LKeyboardType::text;
    qreal fontSize = 14;
    bool highlighted = false;
    bool enabled = true;
};

class SField final : public QWidget
{
    Q_OBJECT

public:
    explicit SField(SFieldSpec spec, QWidget *parent = nullptr);

    QLineEdit *input() const { return _input; }
    bool isEmphasised() const;
    QColor borderColour() const;
    qreal borderWidth() const;
    qreal fieldHeight() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    SFieldSpec _spec;
    // Created as a child of the field, so Qt deletes it along with the field.
    QLineEdit *_input;
};
