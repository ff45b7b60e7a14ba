#pragma once

#include "domain/catalog/promotion.h"
#include "intelligence/si_insight.h"

#include <QDate>
#include <QDateTime>
#include <QString>

struct Product;

namespace SQLite {
class Database;
}

// The last local day of a markdown approved at `now`: a proposal of n days ends n − 1 days later,
// one of fewer than 1 day ends today.
QDate markdownEndDate(const SiPromotion &proposal, const QDateTime &now);

// The branch promotion of a markdown proposal: the price holds from one unit until the end date,
// within the proposal's hours when it has them. Without hours it also starts the experiment that
// later judges the markdown, aiming at `targetUnits`; an experiment of that id already started
// (the same suggestion approved again after an undo) stays as it was.
Promotion applyMarkdownSuggestion(SQLite::Database &connection, const SiPromotion &proposal,
                                  const Product &product, double targetUnits, const QString &id,
                                  const QDateTime &now);
