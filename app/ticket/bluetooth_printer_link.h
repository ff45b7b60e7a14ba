#pragma once

#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

#include <vector>

struct PairedBluetoothDevice
{
    QString name;
    QString address;
};

// What the host's Bluetooth thermal printing plug-in offers; a platform without Bluetooth
// printing answers that the radio is off.
class BluetoothPrinterLink
{
public:
    virtual ~BluetoothPrinterLink() = default;
    virtual bool permissionGranted() = 0;
    virtual bool radioOn() = 0;
    virtual std::vector<PairedBluetoothDevice> pairedDevices() = 0;
    // False when the device refused or could not be reached.
    virtual QCoro::Task<bool> connectTo(QString address) = 0;
    virtual bool isConnected() = 0;
    virtual void disconnect() = 0;
    // False when the piece was not written.
    virtual QCoro::Task<bool> write(QByteArray bytes) = 0;
};
