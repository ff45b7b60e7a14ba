#pragma once

#include <QString>

#include <ostream>

class CurrencyCatalog;
struct Ticket;

// Writes receipts as text to the program's console output while no printer is configured.
class ConsolePrinter final
{
public:
    ConsolePrinter(std::ostream &out, const CurrencyCatalog &currencies);

    void printTicket(const Ticket &ticket, int columns);
    void printText(const QString &text);

private:
    std::ostream &_out;
    const CurrencyCatalog &_currencies;
};
