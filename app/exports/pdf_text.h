#pragma once

#include <QString>

// Text restricted to what the PDF's Latin-1 fonts can show: typographic dashes, quotes and the
// ellipsis become their plain forms, and anything else outside Latin-1 becomes "?".
QString toPdfText(const QString &text);
