#pragma once

#include "domain/base/timestamp.h"

#include <QSet>
#include <QString>

#include <optional>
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

enum class SecondRequest { refused, confirmed };

// The local record of which sales asked for an invoice. It is never synced: it only tells the
// screens which sales already have a request. Building it creates its table when missing.
class InvoiceRequestLog final
{
public:
    static constexpr int listLimit = 200;

    explicit InvoiceRequestLog(AppDatabase &database);

    // A sale has one row. A second request replaces it only once the cashier has seen the first
    // one and confirmed; otherwise it throws StateError naming the earlier request.
    void add(const InvoiceRequestRow &request, SecondRequest second = SecondRequest::refused);
    // The earlier request of the sale, to be shown before asking for another.
    std::optional<InvoiceRequestRow> requestFor(const QString &saleEventId);
    // The newest requests, newest first.
    std::vector<InvoiceRequestRow> list();
    QSet<QString> saleIds();

private:
    SQLite::Database &_connection;
};
