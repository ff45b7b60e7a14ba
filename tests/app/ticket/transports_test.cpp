/*
 * Checks how print jobs reach a printer over the network, a spooler or serial port, and Bluetooth,
 * and which Spanish message the user gets when that fails. The tests run each transport's send,
 * probe or discover task to its end with waitForTask, then look at what the far side received or
 * at the PrinterException raised. The far side is a local TCP server, a pseudo-terminal or an
 * in-memory fake, except for the CUPS test, which needs a real scheduler and queue and is skipped
 * without them. The fakes are shared by reference with the transport, so a test can change their
 * state between two tasks and see the transport react.
 */
#include "support/qt_printers.h"
#include "support/wait_for_task.h"
#include "ticket/bluetooth_printer_link.h"
#include "ticket/bluetooth_transport.h"
#include "ticket/cups_spooler.h"
#include "ticket/network_transport.h"
#include "ticket/raw_spooler.h"
#include "ticket/spooler_transport.h"

#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>
#include <mutex>
#include <pty.h>
#include <unistd.h>

namespace {

// Byte n has the value n % 256, so from 256 bytes on each possible value occurs, zero and control
// codes included. Code that treats the job as text, or stops at a zero byte, then fails the
// comparison.
QByteArray sampleBytes(qsizetype size)
{
    QByteArray bytes;
    for (qsizetype index = 0; index < size; ++index) {
        bytes.append(static_cast<char>(index % 256));
    }
    return bytes;
}

// Returns the user message of a PrinterException, or a marker text when nothing was thrown, so a
// missing failure shows up as an ordinary mismatch. Other exception types pass through and fail
// the test.
template <typename Run> QString failureOf(Run run)
{
    try {
        run();
    } catch (const PrinterException &error) {
        return error.userMessage();
    }
    return QStringLiteral("(no failure)");
}

// Accepts jobs only for names listed in printers and throws for the rest. Fill printers before
// sending, because an unlisted name is treated as an uninstalled printer.
class FakeSpooler final : public RawSpooler
{
public:
    void printRaw(const QString &printerName, const QByteArray &bytes) const override
    {
        // Guards the job list in case the transport prints from another thread. The mutex and the
        // list are mutable because printRaw is const. Tests read jobs without the lock, so they
        // must wait for the send task first.
        const std::lock_guard lock(_mutex);
        if (!printers.contains(printerName)) {
            throw PrinterException(
                QStringLiteral("Windows no encontró la impresora \"%1\". Revisa que siga instalada y "
                               "conectada.")
                    .arg(printerName));
        }
        jobs.append({printerName, bytes});
    }
    QStringList printerNames() const override { return printers; }

    QStringList printers;
    mutable QList<std::pair<QString, QByteArray>> jobs;

private:
    mutable std::mutex _mutex;
};

// A pseudo-terminal pair standing in for a serial printer: the program writes the slave side,
// the test reads what the printer would receive from the master side.
class PseudoTerminal
{
public:
    PseudoTerminal()
    {
        char name[256] = {};
        // On failure slavePath stays empty, which the test must check before using the terminal.
        // Passing null for the terminal settings leaves the system defaults in force, under which
        // a newline written to the slave may be expanded.
        if (::openpty(&master, &slave, name, nullptr, nullptr) == 0) {
            slavePath = QString::fromLocal8Bit(name);
        }
    }
    // Closes both ends. If openpty failed they are still -1, and close only returns an error for
    // that.
    ~PseudoTerminal()
    {
        ::close(master);
        ::close(slave);
    }
    // The object owns two descriptors; a copy would close them a second time.
    PseudoTerminal(const PseudoTerminal &) = delete;
    PseudoTerminal &operator=(const PseudoTerminal &) = delete;

    // Collects chunks until at least size bytes have arrived, since one read may return only part
    // of a job. This object keeps the slave open, so there is no end of file after the writer
    // closes its side: asking for more bytes than were written blocks.
    QByteArray read(qsizetype size) const
    {
        QByteArray received;
        char buffer[512];
        while (received.size() < size) {
            const ssize_t count = ::read(master, buffer, sizeof buffer);
            if (count <= 0) {
                break;
            }
            received.append(buffer, count);
        }
        return received;
    }

    int master = -1;
    int slave = -1;
    QString slavePath;
};

} // namespace

TEST(NetworkTransport, parsesHostAndPort)
{
    struct Row
    {
        const char *id;
        std::optional<NetworkAddress> expected;
    };
    // Without a port, 9100 is used; surrounding blanks are dropped. A leading colon has no host
    // before it, so ":9100" is taken whole as the host. After a host the port must be plain digits
    // from 1 to 65535, which rules out 0, 70000, letters and a plus sign.
    const Row rows[] = {
        {"192.168.1.50", NetworkAddress{QStringLiteral("192.168.1.50"), 9100}},
        {" 192.168.1.50:9101 ", NetworkAddress{QStringLiteral("192.168.1.50"), 9101}},
        {"impresora.local:65535", NetworkAddress{QStringLiteral("impresora.local"), 65535}},
        {":9100", NetworkAddress{QStringLiteral(":9100"), 9100}},
        {"192.168.1.50:0", std::nullopt},
        {"192.168.1.50:70000", std::nullopt},
        {"192.168.1.50:abc", std::nullopt},
        {"192.168.1.50:+80", std::nullopt},
        {"   ", std::nullopt},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(NetworkTransport::parse(QString::fromUtf8(row.id)), row.expected);
    }
    // The id spells out the port even when it is the default one, and the host is trimmed.
    EXPECT_EQ(NetworkTransport::deviceIdFor(QStringLiteral(" 10.0.0.2 "), 9100),
              QStringLiteral("10.0.0.2:9100"));
}

TEST(NetworkTransport, deliversEveryByteToThePrinterPort)
{
    QTcpServer server;
    // Port 0 lets the system pick a free port, which serverPort() reports below.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    QByteArray received;
    bool closed = false;
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&] {
        QTcpSocket *socket = server.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, socket,
                         [&received, socket] { received += socket->readAll(); });
        // Takes whatever is still buffered when the peer closes before marking the transfer as
        // finished.
        QObject::connect(socket, &QTcpSocket::disconnected, socket, [&closed, &received, socket] {
            received += socket->readAll();
            closed = true;
        });
    });
    // Large enough that the job is unlikely to leave in a single socket write, so the transport
    // has to carry on after a partial one.
    const QByteArray bytes = sampleBytes(200'000);
    NetworkTransport transport;
    waitForTask(transport.send(QStringLiteral("127.0.0.1:%1").arg(server.serverPort()), bytes));
    // Server and test share a thread, so the event loop must run for the last data and the
    // disconnect to be handled. It also requires the transport to close its connection after the
    // job, within 5 seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return closed; }, 5000));
    EXPECT_EQ(received.size(), bytes.size());
    // A plain true/false check, so that a mismatch does not dump 200,000 bytes into the log.
    EXPECT_TRUE(received == bytes);
}

TEST(NetworkTransport, namesHostAndPortWhenNothingListens)
{
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    // Listening and closing again yields a port number that was free a moment ago, so a connection
    // to it should be refused.
    probe.close();
    NetworkTransport transport;
    try {
        waitForTask(transport.send(QStringLiteral("127.0.0.1:%1").arg(port), QByteArray("x")));
        FAIL() << "sent to a closed port";
    } catch (const PrinterException &error) {
        EXPECT_EQ(error.userMessage(),
                  QStringLiteral("No se pudo conectar con la impresora en 127.0.0.1:%1. Revisa que "
                                 "esté encendida y en la misma red.")
                      .arg(port));
        // Besides the friendly message the exception must carry a detail.
        EXPECT_TRUE(error.detail());
    }
    // The first 40 characters end just before the address, so probe is checked for the same
    // opening words as send.
    EXPECT_EQ(
        failureOf([&] { waitForTask(transport.probe(QStringLiteral("127.0.0.1:%1").arg(port))); }).left(40),
        QStringLiteral("No se pudo conectar con la impresora en "));
}

TEST(NetworkTransport, asksForTheAddressAndDoesNotSearch)
{
    NetworkTransport transport;
    // An id that does not parse gets the prompt for an address rather than the connection message.
    EXPECT_EQ(
        failureOf([&] { waitForTask(transport.send(QStringLiteral("10.0.0.1:abc"), QByteArray("x"))); }),
        QStringLiteral("Escribe la IP de la impresora, por ejemplo 192.168.1.50."));
    // Discovery fails with an instruction instead of returning an empty list.
    EXPECT_TRUE(failureOf([&] {
                    waitForTask(transport.discover());
                }).startsWith(QStringLiteral("Las impresoras de red no se buscan: escribe su IP.")));
}

TEST(PortDevices, mapsComAndLptNamesToDevicePaths)
{
    // The given pairs take precedence over the built-in numbering, where COM counts from 1 and the
    // device from 0: COM1 is ttyS0 and COM3 is ttyS2.
    const PortDevices ports({{QStringLiteral("COM5"), QStringLiteral("/dev/ttyUSB0")},
                             {QStringLiteral("LPT2"), QStringLiteral("/dev/usb/lp0")}});
    struct Row
    {
        const char *name;
        std::optional<QString> path;
    };
    // Case does not matter, but the whole name must match: "COM3 (USB)" is not a port name, and
    // neither is COM without a number or with number 0.
    const Row rows[] = {
        {"COM1", QStringLiteral("/dev/ttyS0")},
        {"com3", QStringLiteral("/dev/ttyS2")},
        {"COM5", QStringLiteral("/dev/ttyUSB0")},
        {"lpt1", QStringLiteral("/dev/lp0")},
        {"LPT2", QStringLiteral("/dev/usb/lp0")},
        {"COM3 (USB)", std::nullopt},
        {"COM", std::nullopt},
        {"COM0", std::nullopt},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ports.devicePathFor(QString::fromUtf8(row.name)), row.path);
    }
}

TEST(SpoolerTransport, writesAPortNameStraightToItsDevice)
{
    PseudoTerminal terminal;
    ASSERT_FALSE(terminal.slavePath.isEmpty());
    FakeSpooler spooler;
    // A printer whose name merely starts like a port. It must go to the spooler, even though COM3
    // itself is mapped to the terminal.
    spooler.printers = {QStringLiteral("COM3 (USB)")};
    SpoolerTransport transport(spooler, PortDevices({{QStringLiteral("COM3"), terminal.slavePath}}));
    // 11 bytes of printer commands and text followed by 300 patterned bytes, 311 in all. The
    // explicit length keeps the array independent of any terminator.
    const QByteArray bytes = QByteArray("\x1b@Hola\n\x1d\x56\x42\x03", 11) + sampleBytes(300);
    waitForTask(transport.send(QStringLiteral(" com3 "), bytes));
    // An exact match means the transport must switch off the terminal's output processing, or
    // newlines could arrive as carriage return plus newline. Comparing as hex keeps control bytes
    // readable on failure.
    EXPECT_EQ(terminal.read(bytes.size()).toHex(), bytes.toHex());

    waitForTask(transport.send(QStringLiteral("COM3 (USB)"), bytes));
    // Exactly one job: the earlier send to " com3 " must have bypassed the spooler.
    ASSERT_EQ(spooler.jobs.size(), 1);
    EXPECT_EQ(spooler.jobs[0].first, QStringLiteral("COM3 (USB)"));
    EXPECT_TRUE(spooler.jobs[0].second == bytes);
}

TEST(SpoolerTransport, reportsSpoolerAndPortFailuresInSpanish)
{
    FakeSpooler spooler;
    // COM4 points to a path that does not exist, so opening the port fails.
    SpoolerTransport transport(spooler,
                               PortDevices({{QStringLiteral("COM4"), QStringLiteral("/nonexistent/tty")}}));
    struct Row
    {
        const char *device;
        const char *message;
    };
    // A blank name is reported as no printer chosen, the spooler's own message comes through
    // unchanged, and a port failure names the port the user picked, not the device path behind it.
    const Row rows[] = {
        {"  ", "No hay ninguna impresora de Windows elegida."},
        {"EPSON TM-T20",
         "Windows no encontró la impresora \"EPSON TM-T20\". Revisa que siga instalada y conectada."},
        {"COM4",
         "No se pudo escribir en el puerto COM4. Revisa que la impresora esté encendida y que ningún otro "
         "programa lo tenga ocupado."},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.device);
        EXPECT_EQ(
            failureOf([&] { waitForTask(transport.send(QString::fromUtf8(row.device), QByteArray("x"))); }),
            QString::fromUtf8(row.message));
    }
}

TEST(SpoolerTransport, listsTheInstalledPrintersOrSaysThereAreNone)
{
    FakeSpooler spooler;
    SpoolerTransport transport(spooler, PortDevices());
    EXPECT_TRUE(failureOf([&] {
                    waitForTask(transport.discover());
                }).startsWith(QStringLiteral("Windows no tiene ninguna impresora instalada.")));
    // Changed after the transport was built: discover has to ask the spooler again each time
    // instead of keeping an earlier list.
    spooler.printers = {QStringLiteral("TM-T20"), QStringLiteral("Oficina")};
    const std::vector<DiscoveredPrinter> printers = waitForTask(transport.discover());
    ASSERT_EQ(printers.size(), 2u);
    // A spooler printer has no id apart from its name, so the name appears twice.
    EXPECT_EQ(printers[1].toString(), QStringLiteral("Oficina (Oficina)"));
}

TEST(CupsSpooler, printsARawJobToAFileQueue)
{
    // Skips instead of failing, so machines without CUPS can still run the suite.
    if (!CupsSpooler::schedulerReachable()) {
        GTEST_SKIP() << "No CUPS scheduler is reachable here; start cupsd to run this test.";
    }
    const QString queue = qEnvironmentVariable("LUMARO_CUPS_RAW_QUEUE");
    const QString output = qEnvironmentVariable("LUMARO_CUPS_RAW_FILE");
    if (queue.isEmpty() || output.isEmpty()) {
        GTEST_SKIP() << "Set LUMARO_CUPS_RAW_QUEUE to a raw CUPS queue whose device is the file named by "
                        "LUMARO_CUPS_RAW_FILE to run this test.";
    }
    CupsSpooler spooler;
    EXPECT_TRUE(spooler.printerNames().contains(queue));
    const QByteArray bytes = QByteArray("\x1b@Prueba\n", 9) + sampleBytes(256);
    spooler.printRaw(queue, bytes);
    QFile file(output);
    // The scheduler writes the file after printRaw has returned, so the size is polled for up to
    // 10 seconds. Each poll uses a new QFile to read the current size from disk.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile(output).size() >= bytes.size(); }, 10000));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Raw means unfiltered: the job must arrive byte for byte. The check looks at the end of the
    // file, so it allows for bytes ahead of the job.
    EXPECT_TRUE(file.readAll().endsWith(bytes));
}

namespace {

// The Bluetooth plug-in in memory: what was written, in pieces, and the connections made.
class FakeBluetoothLink final : public BluetoothPrinterLink
{
public:
    bool permissionGranted() override { return permission; }
    bool radioOn() override { return radio; }
    std::vector<PairedBluetoothDevice> pairedDevices() override { return paired; }
    QCoro::Task<bool> connectTo(QString address) override
    {
        // Recorded before the outcome is known, so refused attempts count too.
        connects.append(address);
        connected = acceptConnections;
        co_return acceptConnections;
    }
    bool isConnected() override { return connected; }
    void disconnect() override
    {
        ++disconnects;
        connected = false;
    }
    QCoro::Task<bool> write(QByteArray bytes) override
    {
        // failWriteAt is compared with the number of pieces accepted so far: with 3 stored, a
        // value of 3 makes the next write fail. The failing piece is not stored, and the reset to
        // -1 makes it fail only once.
        if (failWriteAt == static_cast<int>(pieces.size())) {
            failWriteAt = -1;
            connected = false;
            co_return false;
        }
        pieces.push_back(bytes);
        co_return true;
    }

    bool permission = true;
    bool radio = true;
    bool acceptConnections = true;
    bool connected = false;
    int failWriteAt = -1;
    int disconnects = 0;
    std::vector<PairedBluetoothDevice> paired;
    QStringList connects;
    std::vector<QByteArray> pieces;
};

} // namespace

TEST(BluetoothTransport, writesInPiecesOfAtMost180Bytes)
{
    FakeBluetoothLink link;
    BluetoothTransport transport(link, std::chrono::milliseconds(0));
    const QByteArray bytes = sampleBytes(541);
    waitForTask(transport.send(QStringLiteral("AA:BB"), bytes.left(181)));
    std::vector<qsizetype> sizes;
    for (const QByteArray &piece : link.pieces) {
        sizes.push_back(piece.size());
    }
    // 181 is the smallest size that needs a second piece: 180 bytes and then 1.
    EXPECT_EQ(sizes, (std::vector<qsizetype>{180, 1}));
    link.pieces.clear();
    waitForTask(transport.send(QStringLiteral("AA:BB"), bytes));
    QByteArray joined;
    for (const QByteArray &piece : link.pieces) {
        joined += piece;
    }
    // 541 = 3 x 180 + 1, hence four pieces, which joined in order must give back the job.
    EXPECT_EQ(link.pieces.size(), 4u);
    EXPECT_TRUE(joined == bytes);
}

TEST(BluetoothTransport, connectsOncePerPrinterAndAnewAfterAFailedWrite)
{
    FakeBluetoothLink link;
    BluetoothTransport transport(link, std::chrono::milliseconds(0));
    waitForTask(transport.send(QStringLiteral("AA"), QByteArray("uno")));
    waitForTask(transport.send(QStringLiteral("AA"), QByteArray("dos")));
    // The second send to the same address reuses the open connection.
    EXPECT_EQ(link.connects, QStringList{QStringLiteral("AA")});

    waitForTask(transport.send(QStringLiteral("BB"), QByteArray("tres")));
    // Changing printers closes the old connection once before the new address is used.
    EXPECT_EQ(link.disconnects, 1);
    EXPECT_EQ(link.connects.last(), QStringLiteral("BB"));

    // Three pieces are stored by now ("uno", "dos", "tres"), so the very next write fails.
    link.failWriteAt = static_cast<int>(link.pieces.size());
    link.connected = true; // the link still looks alive: only the failed write tells otherwise
    EXPECT_EQ(
        failureOf([&] { waitForTask(transport.send(QStringLiteral("BB"), QByteArray("cuatro"))); }),
        QStringLiteral("La impresora dejó de responder a media impresión. Revisa que tenga papel y esté "
                       "encendida."));
    // The fake dropped the connection when the write failed; claiming it is alive again means
    // isConnected() alone would let the transport skip reconnecting. It has to remember the
    // failure itself.
    link.connected = true;
    waitForTask(transport.send(QStringLiteral("BB"), QByteArray("cinco")));
    // The second BB is the reconnection after the failed write.
    EXPECT_EQ(link.connects, (QStringList{QStringLiteral("AA"), QStringLiteral("BB"), QStringLiteral("BB")}));
    EXPECT_EQ(link.pieces.back(), QByteArray("cinco"));
}

TEST(BluetoothTransport, explainsWhatStopsIt)
{
    struct Row
    {
        const char *name;
        std::function<void(FakeBluetoothLink &)> setUp;
        const char *device;
        const char *message;
    };
    // Each row breaks one condition and leaves the others at their working defaults, so the
    // message can only come from that one. How the checks rank when several fail at once is not
    // covered.
    const Row rows[] = {
        {"no device", [](FakeBluetoothLink &) {}, "", "No hay ninguna impresora Bluetooth elegida."},
        {"no permission", [](FakeBluetoothLink &l) { l.permission = false; }, "AA",
         "Falta el permiso de Bluetooth. Acéptalo cuando Android lo pregunte, o actívalo en los permisos de "
         "la "
         "aplicación."},
        {"radio off", [](FakeBluetoothLink &l) { l.radio = false; }, "AA",
         "El Bluetooth está apagado. Enciéndelo para imprimir."},
        {"refused", [](FakeBluetoothLink &l) { l.acceptConnections = false; }, "AA",
         "No se pudo conectar con la impresora. Revisa que esté encendida y cerca del equipo."},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // A new link per row, so a denied permission or a switched-off radio does not carry over.
        FakeBluetoothLink link;
        row.setUp(link);
        BluetoothTransport transport(link, std::chrono::milliseconds(0));
        EXPECT_EQ(
            failureOf([&] { waitForTask(transport.send(QString::fromUtf8(row.device), QByteArray("x"))); }),
            QString::fromUtf8(row.message));
    }
}

TEST(BluetoothTransport, listsPairedPrintersByNameOrAddress)
{
    FakeBluetoothLink link;
    BluetoothTransport transport(link);
    EXPECT_TRUE(failureOf([&] {
                    waitForTask(transport.discover());
                }).startsWith(QStringLiteral("No hay ninguna impresora emparejada.")));
    // The second device has no name, so its address must serve as the display name too. Mind the
    // field order: a paired device is name then address, while a discovered printer is id then
    // name.
    link.paired = {{QStringLiteral("PT-210"), QStringLiteral("AA")}, {QString(), QStringLiteral("BB")}};
    const std::vector<DiscoveredPrinter> printers = waitForTask(transport.discover());
    EXPECT_EQ(printers, (std::vector<DiscoveredPrinter>{{QStringLiteral("AA"), QStringLiteral("PT-210")},
                                                        {QStringLiteral("BB"), QStringLiteral("BB")}}));
}
