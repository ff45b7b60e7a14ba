/*
 * Prints raw bytes as a job with one document and lists the installed queues, all through the
 * default CUPS connection. A print runs in a fixed order: find the queue, create the job, start
 * the document, write the data, finish the document. A step that fails throws PrinterException
 * with a message for the user and a technical detail naming the CUPS call.
 */
#include "ticket/cups_spooler.h"

#include "ticket/printer_transport.h"

#include <cups/cups.h>

namespace {

QString cupsError()
{
    return QString::fromUtf8(cupsLastErrorString());
}

PrinterException notAccepted(const QString &step)
{
    return PrinterException(QStringLiteral("Windows no aceptó el trabajo de impresión."),
                            step + QStringLiteral(": ") + cupsError());
}

} // namespace

void CupsSpooler::printRaw(const QString &printerName, const QByteArray &bytes) const
{
    const QByteArray name = printerName.toUtf8();
    // The lookup only proves that the queue exists, which gives a missing printer its own message.
    // The destination is freed right away, as the later calls work by name.
    cups_dest_t *destination = cupsGetNamedDest(CUPS_HTTP_DEFAULT, name.constData(), nullptr);
    if (destination == nullptr) {
        throw PrinterException(
            QStringLiteral("Windows no encontró la impresora \"%1\". Revisa que siga instalada y "
                           "conectada.")
                .arg(printerName),
            QStringLiteral("cupsGetNamedDest: ") + cupsError());
    }
    cupsFreeDests(1, destination);
    const int job = cupsCreateJob(CUPS_HTTP_DEFAULT, name.constData(), "Ticket Lumaro", 0, nullptr);
    // CUPS numbers jobs from 1 and returns 0 when it could not create one.
    if (job == 0) {
        throw notAccepted(QStringLiteral("cupsCreateJob"));
    }
    if (cupsStartDocument(CUPS_HTTP_DEFAULT, name.constData(), job, "Ticket Lumaro", CUPS_FORMAT_RAW, 1)
        != HTTP_STATUS_CONTINUE) {
        // The job already exists at this point; without the cancel it would stay in the queue with
        // no document.
        cupsCancelJob2(CUPS_HTTP_DEFAULT, name.constData(), job, 0);
        throw notAccepted(QStringLiteral("cupsStartDocument"));
    }
    const http_status_t written =
        cupsWriteRequestData(CUPS_HTTP_DEFAULT, bytes.constData(), static_cast<size_t>(bytes.size()));
    // Called even when the write failed, because it ends the open request; both results are judged
    // together afterwards.
    const ipp_status_t finished = cupsFinishDocument(CUPS_HTTP_DEFAULT, name.constData());
    // IPP status codes up to this constant are forms of success, so only greater values count as
    // failure.
    if (written != HTTP_STATUS_CONTINUE || finished > IPP_STATUS_OK_EVENTS_COMPLETE) {
        throw PrinterException(QStringLiteral("La impresora no recibió el ticket completo."),
                               QStringLiteral("cupsWriteRequestData %1, cupsFinishDocument %2: ")
                                       .arg(static_cast<int>(written))
                                       .arg(static_cast<int>(finished))
                                   + cupsError());
    }
}

QStringList CupsSpooler::printerNames() const
{
    cups_dest_t *destinations = nullptr;
    const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &destinations);
    // A count of 0 is also what a failed query returns; the last error separates that from a
    // system with no printers.
    if (count == 0 && cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE) {
        throw PrinterException(QStringLiteral("Windows no pudo listar las impresoras instaladas."),
                               QStringLiteral("cupsGetDests: ") + cupsError());
    }
    QStringList names;
    for (int index = 0; index < count; ++index) {
        // An entry with an instance is a saved set of options for a queue, so skipping it avoids
        // listing the same printer twice.
        if (destinations[index].instance == nullptr && destinations[index].name != nullptr) {
            names.append(QString::fromUtf8(destinations[index].name));
        }
    }
    // The names were copied into QStrings above, so the list may be released here.
    cupsFreeDests(count, destinations);
    return names;
}

bool CupsSpooler::schedulerReachable()
{
    // Gives up after 2000 milliseconds, so a server that does not answer delays the caller only
    // that long.
    http_t *connection =
        httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 2000, nullptr);
    if (connection == nullptr) {
        return false;
    }
    httpClose(connection);
    return true;
}
