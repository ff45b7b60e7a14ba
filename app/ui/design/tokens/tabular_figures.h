#pragma once

#include <QByteArray>
#include <QString>

// Qt 6.4 cannot switch on OpenType features such as "tnum". This makes a copy of a TrueType
// font whose plain digits 0-9 are its tabular digits (the glyphs its "tnum" feature substitutes),
// named with another family so both faces can be loaded side by side. Empty when the font has
// no such feature or cannot be read.
QByteArray withTabularFigures(const QByteArray &font, const QString &family);
