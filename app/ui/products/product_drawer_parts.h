#pragma once

#include "ui/design/buttons/l_tap.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>

class LTextLabel;
class QLayout;

// Deletes every widget and nested layout of a layout, leaving it empty for a rebuild.
void clearDrawerLayout(QLayout *layout);

// A grey rounded box that holds other controls.
class DrawerBox final : public QWidget
{
public:
    explicit DrawerBox(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A figure of the drawer: a small grey label over a large bold value.
class DrawerTile final : public QWidget
{
public:
    DrawerTile(const QString &label, const QString &value, std::optional<QColor> colour = std::nullopt,
               QWidget *parent = nullptr);

    LTextLabel *value() const { return _value; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    LTextLabel *_value;
};

// One tab of the drawer's row: bold with a blue underline when selected.
class DrawerTabButton final : public LTapSurface
{
public:
    DrawerTabButton(const QString &text, bool selected, QWidget *parent = nullptr);

    bool isSelected() const { return _selected; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _text;
    bool _selected;
};

// A full-width red row under a thin top line.
class DrawerDangerRow final : public LTapSurface
{
public:
    DrawerDangerRow(const QString &text, int height, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _text;
};
