#pragma once

#include "data/history/sale_record.h"

// Reads a sale.recorded payload into a record (without its customer name, void and refunds).
// Throws TypeError naming the key when a required value is missing or of another type.
SaleRecord saleRecordFrom(const QString &eventId, const QString &occurredAtIso, Json payload);
// Reads a sale.refunded payload; its time is the event's.
RefundRecord refundRecordFrom(const QString &occurredAtIso, const Json &payload);
// An event time stored as UTC text, in local time.
QDateTime localTimeOf(const QString &occurredAtIso);
