/*
 * Checks the receiver, then records the request's event and hands the recorder a callback that
 * writes the log row.
 */
#include "data/invoices/invoice_request_recorder.h"

#include "domain/base/clock.h"
#include "domain/base/errors.h"

InvoiceRequestRecorder::InvoiceRequestRecorder(EventRecorder record, InvoiceRequestLog &log,
                                               const Clock &clock)
    : _record(std::move(record))
    , _log(log)
    , _clock(clock)
{
}

Event InvoiceRequestRecorder::record(const InvoiceRequest &request, SecondRequest second)
{
    // `validate` returns the broken rule's text, or nothing when all is well; checking first means
    // that neither event nor row is begun.
    if (const std::optional<QString> broken = request.receiver.validate()) {
        throw ArgumentError(*broken);
    }
    // The log keeps the RFC and name as typed; the event carries them normalised.
    const InvoiceRequestRow row{.saleEventId = request.saleEventId,
                                .receiptNumber = request.receiptNumber,
                                .taxId = request.receiver.taxId,
                                .name = request.receiver.name,
                                .requestedAt = _clock.now()};
    // The row is captured by reference, so the callback has to run before this method returns.
    return _record(EventType::invoiceRequested, request.toPayload(),
                   [this, &row, second](const Event &) { _log.add(row, second); });
}
