#pragma once

#include "ui/design/tokens/l_text_label.h"

#include <QString>

#include <vector>

class QBoxLayout;
class QWidget;

// The widths the reception page tells apart: up to 500 each line stacks its controls under its
// description; past 1100 the expiry has a column of its own.
enum class ReceptionWidth { narrow, medium, wide };

ReceptionWidth receptionWidthOf(int width);

// One column of the delivery table: its title, its fixed width (0 takes what is left) and how its
// cells align.
struct ReceptionColumn
{
    QString title;
    int width = 0;
    Qt::Alignment alignment = Qt::AlignLeft;
};

// Which columns the delivery table shows: against an order the ordered quantity stands beside what
// arrived, and the expiry gets its own column only on wide screens.
struct ReceptionColumns
{
    ReceptionWidth width = ReceptionWidth::medium;
    bool againstOrder = false;

    bool stacked() const { return width == ReceptionWidth::narrow; }
    bool showsOrdered() const { return againstOrder && !stacked(); }
    bool showsExpiry() const { return width == ReceptionWidth::wide; }
    // Left to right.
    std::vector<ReceptionColumn> shown() const;
    // Whether the columns leave the description its least width in a line that wide.
    bool fitIn(int width) const;
};

// Fixed widths, so that every line's cells stand under the header's titles.
namespace receptionColumn {
constexpr int ordered = 56;
constexpr int arrived = 148;
constexpr int cost = 140;
constexpr int expiry = 168;
constexpr int amount = 100;
constexpr int description = 140;
// Inside a line and the header: beside the row's edges and between its cells.
constexpr int inset = 12;
constexpr int gap = 10;
} // namespace receptionColumn

LTextStyle receptionText(int weight, QRgb colour, qreal size, bool tabular = false);
LTextLabel *receptionLabel(const QString &text, const LTextStyle &style, const QString &key = {});

// A cell of a fixed width that holds a layout of controls, from its left edge.
QWidget *receptionCell(QBoxLayout *content, int width);

// The header row over the lines ("receive-table-header").
QWidget *receptionTableHeader(const ReceptionColumns &columns);
