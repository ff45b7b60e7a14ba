#pragma once

#include "data/events/events_types.h"
#include "data/invoices/invoice_request_log.h"
#include "domain/invoicing/invoice_request.h"

class Clock;

// Turns a request the cashier confirmed into its `invoice.requested` event and the sale's row in
// the local log, in one unit: the server stamps the invoice from the event, and the log tells the
// screens which sales asked. Nothing is stamped here.
class InvoiceRequestRecorder final
{
public:
    InvoiceRequestRecorder(EventRecorder record, InvoiceRequestLog &log, const Clock &clock);

    // Throws ArgumentError with the first rule the receiver breaks, and StateError for a sale that
    // already asked unless the cashier confirmed a second request; either way nothing is recorded.
    Event record(const InvoiceRequest &request, SecondRequest second = SecondRequest::refused);

private:
    EventRecorder _record;
    InvoiceRequestLog &_log;
    const Clock &_clock;
};
