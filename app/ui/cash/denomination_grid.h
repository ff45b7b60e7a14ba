#pragma once

#include "domain/cash/currency.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class DrawerCount;
class LTextController;
class LTextLabel;
class QGridLayout;

// How many tiles stand in a row: as many as fit (9 px apart), at least two, at most six bills or
// eight coins.
int denominationGridColumns(qreal availableWidth, qreal labelColumnWidth, bool large);
// The label column: the widest face value plus the tile's margins, never under its minimum.
qreal denominationLabelColumn(qreal widestLabel, bool large);

// The counter of one bill or coin: its face value, a pieces field of at most five digits and the
// subtotal.
class DenominationTile final : public QWidget
{
    Q_OBJECT

public:
    DenominationTile(const Currency &currency, const Denomination &denomination, qint64 pieces, bool large,
                     const std::optional<QString> &fieldKey, std::function<void(qint64)> onChanged,
                     QWidget *parent = nullptr);

    // The owner's count; a reset to 0 clears a field still showing another number.
    void setPieces(qint64 pieces);
    qint64 pieces() const { return _pieces; }
    const Denomination &denomination() const { return _denomination; }
    QString fieldText() const;

    QString subtotalText() const;
    // Whether the subtotal with its code fits the tile as it is now.
    bool subtotalFitsWithCode() const;
    // The grid decides for all its tiles alike, so that the figures read the same way.
    void showCode(bool shown);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void showSubtotal();

    Currency _currency;
    Denomination _denomination;
    qint64 _pieces;
    LTextController *_text;
    LTextLabel *_label;
    LTextLabel *_subtotal;
    std::function<void(qint64)> _onChanged;
    bool _showsCode = true;
};

// Counts one currency piece by piece straight into the caller's DrawerCount.
class DenominationGrid final : public QWidget
{
    Q_OBJECT

public:
    DenominationGrid(DrawerCount &count, const std::vector<Denomination> &denominations, bool large,
                     const std::function<void()> &onChanged,
                     const std::function<QString(const Denomination &)> &fieldKeyFor = {},
                     QWidget *parent = nullptr);

    // Shows the count's pieces again after the owner changed it.
    void refresh();
    int columns() const { return _columns; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void arrange(int columns);
    // Every tile shows its subtotal with the code when all of them can, else none does.
    void fitSubtotals();

    DrawerCount &_count;
    std::vector<DenominationTile *> _tiles;
    bool _large;
    qreal _labelColumn = 0;
    int _columns = 0;
    QGridLayout *_layout;
};

// A grid's heading: the title in capitals at the left, the hint small and grey at the right.
QWidget *denominationGridHeader(const QString &title, const QString &hint, QWidget *parent = nullptr);
