#pragma once

class AppDatabase;

// What the invoices list reads of the open register; the session fills it.
struct InvoicesStores
{
    // Holds the invoice requests taken at the ticket.
    AppDatabase &database;
};
