#pragma once

#include "domain/base/timestamp.h"

#include <QSet>
#include <QString>

#include <vector>

class AppDatabase;

namespace SQLite {
class Database;
} // namespace SQLite

// One sale's invoice request as the register keeps it locally.
struct InvoiceRequestRow
{
    QString saleEventId{};
    QString receiptNumber{};
    QString taxId{};
    QString name{};
    Timestamp requestedAt{};
};

// The local record of which sales asked for an invoice. It is never synced: it only tells the
// screens which sales already have a request. Building it creates its table when missing.
class InvoiceRequestLog final
{
public:
    static constexpr int listLimit = 200;

    explicit InvoiceRequestLog(AppDatabase &database);

    // A second request for the same sale replaces the first one.
    void add(const InvoiceRequestRow &request);
    // The newest requests, newest first.
    std::vector<InvoiceRequestRow> list();
    QSet<QString> saleIds();

private:
    SQLite::Database &_connection;
};
