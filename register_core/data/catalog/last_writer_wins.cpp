/*
 * Compares times first; the incoming source matters only when they are equal.
 */
#include "last_writer_wins.h"

bool newWins(Timestamp incoming, const QString &incomingSource, Timestamp stored)
{
    if (incoming != stored) {
        return incoming > stored;
    }
    return incomingSource == QLatin1String("cloud");
}
