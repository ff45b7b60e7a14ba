#pragma once

#include <QColor>
#include <QWidget>

// The lightning mark of the sales-intelligence features, filled in one colour.
class SBolt final : public QWidget
{
    Q_OBJECT

public:
    SBolt(qreal size, QColor colour, QWidget *parent = nullptr);

    // The mark's outline in a square of the size.
    static QPolygonF shape(qreal size);
    const QColor &colour() const { return _colour; }
    void setColour(const QColor &colour);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal _size;
    QColor _colour;
};

// The feature label: the mark and its name.
class SiLabel final : public QWidget
{
    Q_OBJECT

public:
    explicit SiLabel(const QString &text, QWidget *parent = nullptr);
};
