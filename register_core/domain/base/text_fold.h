#pragma once

#include <QString>

// The form in which names are searched and compared: lower case, trimmed, the Spanish accents and ñ
// folded to plain letters (other accented letters stay), runs of white space as one blank.
QString foldText(const QString &text);
