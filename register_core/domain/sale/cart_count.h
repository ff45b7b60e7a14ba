#pragma once

#include <QString>

class Cart;

// The cart's pieces: 1 for each line weighed or measured, the quantity of every other line, the sum
// rounded half away from zero.
int piecesIn(const Cart &cart);
// What the cart holds as its captions say it: the pieces of what is sold by the piece, then the
// weight and the volume of what is weighed or measured ("3 piezas", "1 pieza · 0.250 kg",
// "1.250 kg · 1.000 L"), since a bag of cheese is not a piece to the person paying for it.
QString cartCountText(const Cart &cart);
