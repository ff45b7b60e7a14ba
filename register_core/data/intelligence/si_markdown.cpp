/*
 * Turns an approved markdown proposal into a promotion, which is returned to the caller and not
 * stored here. An all-day markdown also writes a row to `si_experiments` under the promotion's id;
 * that table must already exist. If the insert throws, the caller gets the exception and no
 * promotion.
 */
#include "data/intelligence/si_markdown.h"

#include "data/sql_values.h"
#include "domain/base/timestamp.h"
#include "domain/catalog/product.h"
#include "intelligence/si_knowledge.h"

#include <QTime>
#include <QTimeZone>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

QDate markdownEndDate(const SiPromotion &proposal, const QDateTime &now)
{
    // The day of approval counts as the first: 3 days approved on the 10th end on the 12th.
    return now.date().addDays(std::max(proposal.days, 1) - 1);
}

Promotion applyMarkdownSuggestion(SQLite::Database &connection, const SiPromotion &proposal,
                                  const Product &product, double targetUnits, const QString &id,
                                  const QDateTime &now)
{
    Promotion promotion;
    promotion.id = id;
    promotion.productId = QString::fromStdString(proposal.productId);
    promotion.kind = PromotionKind::fromQuantity;
    promotion.quantity = 1;
    promotion.price = proposal.promoPrice;
    promotion.active = true;
    promotion.endsAt = markdownEndDate(proposal, now);
    promotion.origin = QStringLiteral("si");
    // Both hours are needed: a proposal with only one of them is handled as an all-day markdown
    // and starts an experiment.
    if (proposal.hourFrom && proposal.hourTo) {
        // An hour-limited markdown sells alongside the regular price all day: nothing to judge.
        promotion.hourFrom = proposal.hourFrom;
        promotion.hourTo = proposal.hourTo;
        return promotion;
    }
    // These strings need names of their own because the views passed to `categoryFor` point into
    // them and must stay valid during the call.
    const std::string department = product.department.value_or(QString()).toStdString();
    const std::string description = product.description.toStdString();
    const SiCategory &category = siKnowledge().categoryFor(
        product.department ? std::optional<std::string_view>(department) : std::nullopt,
        std::optional<std::string_view>(description));
    // The experiment ends at 23:59 of the promotion's last day in the time zone of `now`, so both
    // close on the same local date.
    const QDateTime endsAt(*promotion.endsAt, QTime(23, 59), now.timeZone());
    SQLite::Statement insert(connection,
                             "INSERT INTO si_experiments (id, product_id, category, pct, started_at, "
                             "ends_at, target_units) VALUES (?, ?, ?, ?, ?, ?, ?) "
                             "ON CONFLICT (id) DO NOTHING");
    insert.bind(1, utf8(id));
    insert.bind(2, proposal.productId);
    insert.bind(3, category.key);
    insert.bind(4, proposal.discountPct);
    insert.bind(5, utf8(Timestamp::fromDateTime(now).toIso()));
    insert.bind(6, utf8(Timestamp::fromDateTime(endsAt).toIso()));
    insert.bind(7, targetUnits);
    insert.exec();
    return promotion;
}
