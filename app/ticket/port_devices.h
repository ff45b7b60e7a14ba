#pragma once

#include <QHash>
#include <QString>

#include <optional>

// Where a COM or LPT port name of the printer settings lives on this system. Ports listed in the
// table win; any other COMn is /dev/ttyS(n-1) and LPTn /dev/lp(n-1).
class PortDevices final
{
public:
    PortDevices() = default;
    // Keys are port names in upper case ("COM5"), values device paths ("/dev/ttyUSB0").
    explicit PortDevices(QHash<QString, QString> table);

    // A whole COM or LPT port name (any letter case, one or more digits, nothing else).
    static bool isPortName(const QString &name);
    std::optional<QString> devicePathFor(const QString &portName) const;

private:
    QHash<QString, QString> _table;
};

// Writes the bytes to the port's device and closes it, blocking; throws PrinterException. Runs on
// a worker thread.
void writeToPort(const QString &portName, const QString &devicePath, const QByteArray &bytes);
