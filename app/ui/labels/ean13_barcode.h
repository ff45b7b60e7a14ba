#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

// An EAN-13 symbol 1.6 times as wide as it is high; an empty area for a code that is no EAN-13.
class Ean13Barcode final : public QWidget
{
    Q_OBJECT

public:
    Ean13Barcode(const QString &code, qreal height, const QColor &colour, QWidget *parent = nullptr);

    void setCode(const QString &code);
    void setColour(const QColor &colour);
    bool hasBars() const { return _modules.has_value(); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<std::vector<bool>> _modules;
    qreal _height;
    QColor _colour;
};
