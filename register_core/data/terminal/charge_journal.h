#pragma once

#include "domain/base/format_error.h"
#include "domain/base/timestamp.h"
#include "domain/terminal/journal_entry.h"

#include <QString>

#include <optional>
#include <string>
#include <vector>

// The journal file cannot be read: nothing writes over it, and no card charge starts, until its
// charges were checked in the provider's panel and it was moved aside.
class DamagedChargeJournal final : public FormatError
{
public:
    explicit DamagedChargeJournal(const QString &reason);

    const QString &reason() const { return _reason; }

private:
    QString _reason;
};

// The register's durable record of its card charges, one JSON file rewritten whole at each change
// (temporary file, flushed to the disk, renamed over). It keeps the list in memory, so two journals
// on one file would overwrite each other: a second one on an open path is refused. Reads and
// writes are synchronous, so a check and the write that follows it happen in one turn of the event
// loop.
class ChargeJournal final
{
public:
    // Resolved entries kept; unresolved ones are kept however many or old.
    static constexpr int resolvedKept = 200;

    // Throws StateError while another journal of this process has the same file open.
    explicit ChargeJournal(QString path);
    ~ChargeJournal();
    ChargeJournal(const ChargeJournal &) = delete;
    ChargeJournal &operator=(const ChargeJournal &) = delete;

    // Throw StateError for a repeated or missing charge id, DamagedChargeJournal for a file that
    // cannot be read, and a UserError when the file cannot be written (the change stays in memory
    // and the next write stores it).
    void add(const ChargeJournalEntry &entry);
    void update(const ChargeJournalEntry &entry);
    // Several entries in one write; none at all for an empty list.
    void updateAll(const std::vector<ChargeJournalEntry> &changed);
    std::optional<ChargeJournalEntry> find(const QString &chargeId);
    // In file order.
    std::vector<ChargeJournalEntry> unresolved();

    // Renames a damaged file beside itself (kept, never deleted) and starts an empty journal;
    // answers the new name. Throws StateError when the journal reads fine: its charges still count.
    QString moveAside(Timestamp at);

    const QString &path() const { return _path; }

private:
    std::vector<ChargeJournalEntry> &entries();
    void write();

    QString _path;
    std::optional<std::vector<ChargeJournalEntry>> _entries;
    std::string _encoded;
};
