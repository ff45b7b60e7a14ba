#pragma once

#include "data/events/events_types.h"

class AppDatabase;
class Clock;

// What the invoices list and the invoice requests use of the open register; the session fills it.
struct InvoicesStores
{
    // Holds the invoice requests taken at the ticket.
    AppDatabase &database;
    // Records a request's event in this register's log.
    const EventRecorder &recorder;
    const Clock &clock;
};
