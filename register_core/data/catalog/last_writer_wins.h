#pragma once

#include "domain/base/timestamp.h"

#include <QString>

// Whether an incoming write replaces a stored one: the later time wins, and at the same instant
// only the server's ("cloud") copy does. The stored row's own source plays no part.
bool newWins(Timestamp incoming, const QString &incomingSource, Timestamp stored);
