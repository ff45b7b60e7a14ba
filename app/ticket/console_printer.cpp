/*
 * Writes a ticket or plain text to the given stream, taking the label layout when the ticket has a
 * label. Each output ends with a newline and a flush, so it appears at once.
 */
#include "ticket/console_printer.h"

#include "ticket/ticket.h"

ConsolePrinter::ConsolePrinter(std::ostream &out, const CurrencyCatalog &currencies)
    : _out(out)
    , _currencies(currencies)
{
}

void ConsolePrinter::printTicket(const Ticket &ticket, int columns)
{
    const QString text =
        ticket.label ? labelText(*ticket.label, columns, _currencies) : ticket.render(columns, _currencies);
    _out << text.toStdString() << '\n';
    _out.flush();
}

void ConsolePrinter::printText(const QString &text)
{
    _out << text.toStdString() << '\n';
    _out.flush();
}
