#pragma once

#include "intelligence/si_insight.h"

#include <QDateTime>

namespace SQLite {
class Database;
}

// How the shop decided each insight kind over the 180 days before `now` (local time), and how the
// measured approvals turned out: what ranks the pending suggestions. A query that cannot run gives
// a learner without records.
SiSuggestionLearner readSuggestionLearner(SQLite::Database &connection, const QDateTime &now);
