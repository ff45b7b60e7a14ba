#pragma once

#include "domain/base/timestamp.h"

#include <QString>

#include <optional>
#include <vector>

class AppDatabase;

// One count of the primary cash in the middle of a shift. It stays on this register only.
struct PartialCount
{
    QString shiftId;
    Timestamp countedAt;
    qint64 expected = 0;
    qint64 counted = 0;
    std::optional<QString> note;

    bool operator==(const PartialCount &) const = default;
};

// The partial counts of this register's shifts, in the table `partial_count`. Nothing here is
// recorded as an event or read by the close.
class PartialCountRepository final
{
public:
    // Creates the table when it is missing.
    explicit PartialCountRepository(AppDatabase &database);

    std::vector<PartialCount> ofShift(const QString &shiftId) const;
    void record(const PartialCount &count);

private:
    AppDatabase &_database;
};
