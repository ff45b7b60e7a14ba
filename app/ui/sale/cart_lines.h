#pragma once

class QWidget;
class SaleScreen;
class SDense;

// The ticket lines, newest first (row 0 is the cart's last line), each keyed by its cart index;
// the empty cart when there are none.
QWidget *buildTicketLines(SaleScreen &screen, const SDense &dense);
