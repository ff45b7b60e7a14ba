/*
 * Maps COM and LPT names to device files and writes print data to them with blocking POSIX calls.
 * devicePathFor gives the path that writeToPort then opens; writeToPort itself uses the port name
 * only in its error messages. Each failure after opening closes the file before it throws.
 */
#include "ticket/port_devices.h"

#include "ticket/printer_transport.h"

#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Compiled once and shared; the first group captures the kind of port, the second its number.
const QRegularExpression &portPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^(COM|LPT)([0-9]+)$"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

PrinterException portFailure(const QString &portName, const QString &detail)
{
    return PrinterException(
        QStringLiteral("No se pudo escribir en el puerto %1. Revisa que la impresora esté "
                       "encendida y que ningún otro programa lo tenga ocupado.")
            .arg(portName),
        detail);
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

PortDevices::PortDevices(QHash<QString, QString> table)
    : _table(std::move(table))
{
}

bool PortDevices::isPortName(const QString &name)
{
    return portPattern().match(name).hasMatch();
}

// COM3 becomes /dev/ttyS2 and LPT1 becomes /dev/lp0. Without a table entry, number 0 or one too
// big for an int gives none.
std::optional<QString> PortDevices::devicePathFor(const QString &portName) const
{
    const QRegularExpressionMatch match = portPattern().match(portName);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    // The table's keys are in upper case, so "com5" finds "COM5".
    const QString upper = portName.toUpper();
    if (_table.contains(upper)) {
        return _table.value(upper);
    }
    bool valid = false;
    const int number = match.captured(2).toInt(&valid);
    if (!valid || number < 1) {
        return std::nullopt;
    }
    const QString prefix = match.captured(1).toUpper() == QLatin1String("COM") ? QStringLiteral("/dev/ttyS")
                                                                               : QStringLiteral("/dev/lp");
    return prefix + QString::number(number - 1);
}

void writeToPort(const QString &portName, const QString &devicePath, const QByteArray &bytes)
{
    // No controlling terminal: a serial printer must not become the program's terminal.
    const int file = ::open(devicePath.toLocal8Bit().constData(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (file < 0) {
        throw portFailure(portName, devicePath + QStringLiteral(": ") + systemError(errno));
    }
    // A serial line would turn every LF into CR LF, and LF bytes also occur inside a logo.
    if (::isatty(file) == 1) {
        termios settings{};
        if (::tcgetattr(file, &settings) == 0) {
            // Only output processing is switched off; speed and the other line settings stay as
            // the system has them.
            settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
            ::tcsetattr(file, TCSANOW, &settings);
        }
    }
    qsizetype written = 0;
    // A device may take fewer bytes than offered, so each turn goes on from the first byte not yet
    // written.
    while (written < bytes.size()) {
        const ssize_t count =
            ::write(file, bytes.constData() + written, static_cast<size_t>(bytes.size() - written));
        // A signal interrupted the call before anything was written; the same bytes are offered
        // again.
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            // A count of zero sets no errno, so a general input/output error stands in. The value
            // is kept before close, which may overwrite errno.
            const int error = count < 0 ? errno : EIO;
            ::close(file);
            throw portFailure(portName, devicePath + QStringLiteral(": ") + systemError(error));
        }
        written += count;
    }
    // EINVAL and EROFS say that this kind of file cannot be synchronised, which is no sign of lost
    // data.
    if (::fsync(file) != 0 && errno != EINVAL && errno != EROFS) {
        const int error = errno;
        ::close(file);
        throw portFailure(portName, devicePath + QStringLiteral(": ") + systemError(error));
    }
    if (::close(file) != 0) {
        throw portFailure(portName, devicePath + QStringLiteral(": ") + systemError(errno));
    }
}
