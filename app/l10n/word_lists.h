#pragma once

#include <QString>
#include <QStringList>

// "a", "a y b", "a, b y c".
QString joinSpanish(const QStringList &words);
