#pragma once

class QWidget;
class SaleScreen;
class SDense;

// The cart side of the sale screen, built afresh from the cart and the screen's state on every
// redraw: header, function row, customer row, ticket lines (newest first), companion hint, note
// and the footer with the totals and the charge button. Short windows scroll it as one column.
QWidget *buildCartPanel(SaleScreen &screen, const SDense &dense, bool tall);
