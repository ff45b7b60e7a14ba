#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The operating system's print spooler. Both calls block and run on a worker thread, so an
// implementation keeps no state of its own; they throw PrinterException.
class RawSpooler
{
public:
    virtual ~RawSpooler() = default;
    // One raw job named "Ticket Lumaro" that the spooler passes to the printer unchanged.
    virtual void printRaw(const QString &printerName, const QByteArray &bytes) const = 0;
    virtual QStringList printerNames() const = 0;
};
