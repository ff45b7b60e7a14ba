#pragma once

#include "ui/design/overlay/l_menu.h"

#include <QVariant>

#include <optional>

struct LSelectOption
{
    QVariant value{};
    QString label{};
};

// The closed-list field of forms: shows the chosen option's label and opens a menu of all
// options. It keeps no value: the screen passes the chosen one and is told the picked one.
struct LSelectSpec
{
    QString key{};
    QVariant value{};
    QList<LSelectOption> options{};
    std::function<void(const QVariant &)> onChanged{};
    std::optional<QString> label{};
    // A width of its own; without one the field fills the width its place gives it, or hugs its
    // contents where the place leaves the width open.
    std::optional<qreal> width{};
    std::optional<QString> hint{};
    QString icon{};
    qreal height = 46;
    std::function<std::optional<QString>(const QVariant &)> itemKey{};
};

class LSelect final : public LTapSurface
{
    Q_OBJECT

public:
    explicit LSelect(LSelectSpec spec, QWidget *parent = nullptr);

    // The text the field shows, and whether it is the hint.
    QString shownText() const;
    bool showsHint() const;
    // The key of the menu entry of a value.
    QString itemKeyOf(const QVariant &value) const;
    LMenuController &menu() { return _menu; }
    // Hug the contents instead of filling the place (a row that leaves the width open).
    void setHugsContents(bool hugs);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void toggle();
    qreal contentWidth() const;
    bool hasResolvedWidth() const { return _spec.width.has_value() || !_hugs; }

    LSelectSpec _spec;
    LMenuController _menu;
    bool _hugs = false;
};

// The text form of a value in the keys of menu entries.
QString selectValueText(const QVariant &value);
