#pragma once

#include <QString>

class Cart;

// The cart's pieces: 1 for each line weighed or measured, the quantity of every other line, the sum
// rounded half away from zero.
int piecesIn(const Cart &cart);
// What the cart holds as its captions say it: the pieces ("1 pieza", "3 piezas") while anything in it
// is counted; when every line is weighed or measured, the weight and volume instead ("0.500 kg",
// "1.250 kg · 1.000 L"), since one bag of cheese is not "1 pieza" to the person paying for it.
QString cartCountText(const Cart &cart);
