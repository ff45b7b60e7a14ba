#pragma once

#include <QDateTime>
#include <QSet>
#include <QString>

#include <optional>

class AppDatabase;
class Event;
class Timestamp;

namespace SQLite {
class Database;
}

// Decided suggestions of the branch: approved or dismissed ones are not offered again.
struct SiDecisionCounts
{
    qint64 approved = 0;
    qint64 dismissed = 0;
    qint64 decided = 0;
};

// The suggestion decisions every register of the branch has taken, one row per key. The first
// decision stored for a key stays: rows are only inserted by `applyEvent` and removed by `forget`.
class SiDecisionRepository final
{
public:
    // Creates the table, or adds its later column, when missing.
    explicit SiDecisionRepository(AppDatabase &database);

    // kind:productId:YYYY-Www of the ISO week that the local date of `now` falls in.
    static QString keyFor(const QString &kind, const QString &productId, const QDateTime &now);

    QSet<QString> decidedKeys() const;
    // "approved" or "dismissed" as stored for the key; none when it is undecided here.
    std::optional<QString> decisionOf(const QString &key) const;
    SiDecisionCounts counts(Timestamp since) const;
    void forget(const QString &key);
    // Projects an `si.decision`; other types are ignored. A payload without "productId" or
    // "decision" fails on the table's NOT NULL columns.
    void applyEvent(const Event &event);
    // Whether a pulled decision carries the key, product and decision as texts; one that does not
    // is skipped, so it never holds up the rest of the pull.
    static bool isReadable(const Event &event);

private:
    SQLite::Database &_connection;
};
