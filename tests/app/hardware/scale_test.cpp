/*
 * Checks scale support from the text of one line up to a read through a port. Parsing, line
 * collection and label decoding run on plain values, and the settings store runs on a database in
 * a temporary directory. The port tests open the port of a PtyScale, which plays the device on a
 * second thread while the test waits for the reading task. That thread is joined before the
 * requests it recorded are compared.
 */
#include "hardware/scale.h"

#include "data/database/app_database.h"
#include "domain/base/errors.h"
#include "hardware/serial_ports.h"
#include "support/pty_scale.h"
#include "support/wait_for_task.h"

#include <QTemporaryDir>
#include <QTest>

#include <SQLiteCpp/Database.h>
#include <cmath>
#include <gtest/gtest.h>
#include <thread>

namespace {

// Runs each line through parseScaleLine with its protocol. An empty expected reading means that
// the line must be refused, which differs from a reading of zero.
TEST(ScaleProtocols, eachLineReadsAsTheScaleMeantIt)
{
    struct Row
    {
        ScaleProtocol protocol;
        const char *line;
        std::optional<ScaleReading> reading;
    };
    // Weights come out in kilograms rounded to the gram: 2.5 lb is 1.13398 kg and reads as 1.134.
    // A minus sign may stand apart from its digits. US, M and MOTION mark a moving load only as
    // whole words, so MUS leaves the reading stable. For mettler8217 a question mark line is an
    // unstable reading without a weight, not an unreadable line. The literal is split after \x02
    // so that the digits 01 do not join the escape.
    const Row rows[] = {
        {ScaleProtocol::torrey, " 1.234 kg", ScaleReading{1.234, true}},
        {ScaleProtocol::torrey, "1234 g", ScaleReading{1.234, true}},
        {ScaleProtocol::torrey, "2.5 lb", ScaleReading{1.134, true}},
        {ScaleProtocol::torrey, "- 0.020 kg", ScaleReading{-0.02, true}},
        {ScaleProtocol::continuous, "+001.250", ScaleReading{1.25, true}},
        {ScaleProtocol::continuous, "US 1.234 kg", ScaleReading{1.234, false}},
        {ScaleProtocol::continuous, "M 0.500", ScaleReading{0.5, false}},
        {ScaleProtocol::torrey, "MOTION 0.500 kg", ScaleReading{0.5, false}},
        {ScaleProtocol::torrey, "MUS 1.0", ScaleReading{1.0, true}},
        {ScaleProtocol::torrey, "peso", std::nullopt},
        {ScaleProtocol::torrey, "\x02\x03", std::nullopt},
        {ScaleProtocol::mettler8217,
         "\x02"
         "01.234",
         ScaleReading{1.234, true}},
        {ScaleProtocol::mettler8217, "?A", ScaleReading{0, false}},
        {ScaleProtocol::mettler8217, "ABC", std::nullopt},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.line);
        const std::optional<ScaleReading> reading =
            parseScaleLine(row.protocol, QString::fromLatin1(row.line));
        // Has to be fatal, since the checks below dereference the parsed reading.
        ASSERT_EQ(reading.has_value(), row.reading.has_value());
        if (row.reading) {
            EXPECT_NEAR(reading->weightKg, row.reading->weightKg, 1e-9);
            EXPECT_EQ(reading->stable, row.reading->stable);
        }
    }
}

// Chunks from a port break anywhere, so the collector keeps an unfinished line until its end
// arrives. Its add method returns the reading chosen so far, or none. Each case uses a new
// collector because the choice, once made, is kept.
TEST(ScaleProtocols, theNewestCompleteLineThatParsesWins)
{
    ScaleLineCollector streaming(ScaleProtocol::continuous);
    EXPECT_EQ(streaming.add("0.100 kg\r\n0.2"), (ScaleReading{0.1, true})) << "a partial line is never read";

    ScaleLineCollector newest(ScaleProtocol::continuous);
    EXPECT_EQ(newest.add("0.100 kg\r\n0.200 kg\r\n0.3"), (ScaleReading{0.2, true}));
    // This chunk completes 0.300 kg, a newer line that parses, and the answer is still the 0.2
    // chosen earlier.
    EXPECT_EQ(newest.add("00 kg\r\n"), (ScaleReading{0.2, true})) << "later chunks change nothing";

    ScaleLineCollector olderParses(ScaleProtocol::torrey);
    // The newest complete line holds no weight, so the search goes back to the one before it.
    EXPECT_EQ(olderParses.add("0.400 kg\r\n---\r\n"), (ScaleReading{0.4, true}));

    ScaleLineCollector waiting(ScaleProtocol::torrey);
    // No line has ended yet, so there is no reading, although the text already looks like 0.7.
    // Joined with the next chunk it is 0.75, and a line feed alone is enough to end the line.
    EXPECT_EQ(waiting.add(QByteArray("\xe9 0.7")), std::nullopt);
    EXPECT_EQ(waiting.add("5 kg\n"), (ScaleReading{0.75, true})) << "high bytes are Latin-1";
}

// A label has 13 digits: prefix, product code, five digits of value and a check digit. By default
// 2012345012349 splits into 20, 12345, 01234 and 9, which is 1.234 kg or 1234 cents depending on
// the format. A 6-digit code leaves room for a one-digit prefix only: 2, 123456, 00999 and 6.
TEST(ScaleLabels, decodingTheCodesOfALabelScale)
{
    EmbeddedBarcodeFormat weight;
    EmbeddedBarcodeFormat price;
    price.value = EmbeddedValue::price;
    EmbeddedBarcodeFormat sixDigits;
    sixDigits.codeLength = 6;
    EmbeddedBarcodeFormat sixDigitsOnePrefix = sixDigits;
    sixDigitsOnePrefix.prefixes = {QStringLiteral("2")};

    // The spaces around the code are dropped before its length is checked.
    const std::optional<ScaleLabel> label = weight.decode(QStringLiteral("  2012345012349 "));
    ASSERT_TRUE(label);
    EXPECT_EQ(label->prefix, QStringLiteral("20"));
    EXPECT_EQ(label->code, QStringLiteral("12345"));
    EXPECT_DOUBLE_EQ(*label->weightKg, 1.234);
    EXPECT_EQ(price.decode(QStringLiteral("2012345012349"))->priceCents, 1234);

    // Each code fails for a different reason: a check digit of 0 where 9 is due, 12 digits, a
    // letter among the digits, and a prefix of 30. The last has a correct check digit, so the
    // prefix alone rules it out.
    for (const char *refused : {"2012345012340", "201234501234", "20123450123a9", "3012345012348"}) {
        EXPECT_FALSE(weight.decode(QString::fromLatin1(refused))) << refused;
    }
    EXPECT_FALSE(sixDigits.decode(QStringLiteral("2123456009996")))
        << "two-digit prefixes never match a 6-digit key";
    const std::optional<ScaleLabel> six = sixDigitsOnePrefix.decode(QStringLiteral("2123456009996"));
    ASSERT_TRUE(six);
    EXPECT_EQ(six->code, QStringLiteral("123456"));
    EXPECT_DOUBLE_EQ(*six->weightKg, 0.999);

    // The catalogue may hold the code in several forms, so they are offered in a fixed order: as
    // printed, without leading zeros, then with the prefix in front.
    EXPECT_EQ(weight.decode(QStringLiteral("2000123025001"))->candidateCodes(),
              (QStringList{QStringLiteral("00123"), QStringLiteral("123"), QStringLiteral("2000123")}));
    // Removing the leading zeros of an all-zero code must leave one digit, not an empty code.
    ScaleLabel zeros{QStringLiteral("20"), QStringLiteral("00000"), 0.0, std::nullopt};
    EXPECT_EQ(zeros.candidateCodes(),
              (QStringList{QStringLiteral("00000"), QStringLiteral("0"), QStringLiteral("2000000")}));
}

TEST(ScaleLabels, quantitiesAndTheLookupOfTheirCandidates)
{
    Product ham;
    ham.id = QStringLiteral("p1");
    ham.code = QStringLiteral("123");
    ham.unit = QStringLiteral("kg");
    ScaleLabel byPrice{QStringLiteral("20"), QStringLiteral("00123"), std::nullopt, 2500};
    // A price label gives its quantity as label price over unit price: 2500 / 1000 is 2.5, and
    // 2500 / 3000 is rounded to 0.833. A unit price of zero gives a quantity of zero instead of a
    // division by zero.
    for (const auto &[unitPrice, quantity] : {std::pair{1000LL, 2.5}, {3000LL, 0.833}, {0LL, 0.0}}) {
        ham.price = unitPrice;
        EXPECT_DOUBLE_EQ(byPrice.quantityFor(ham), quantity) << unitPrice;
    }
    Product piece = ham;
    piece.unit = QStringLiteral("unit");
    // A label that carries a weight passes it on unchanged, even for a product sold by the unit.
    EXPECT_DOUBLE_EQ(
        (ScaleLabel{QStringLiteral("20"), QStringLiteral("1"), 2.5, std::nullopt}).quantityFor(piece), 2.5);

    // At this price the two meanings of the label's 02500 cannot be confused: as a weight it is
    // 2.5, as a price it would be about 0.139.
    ham.price = 18000;
    QStringList asked;
    // Records each code it is asked for, so the test can check the order of the lookups as well as
    // their result.
    const auto lookup = [&](const QString &code) -> std::optional<Product> {
        asked.append(code);
        return code == QLatin1String("123") ? std::optional<Product>(ham) : std::nullopt;
    };
    const std::optional<ScaleLabelMatch> match =
        resolveScaleLabel(QStringLiteral("2000123025001"), EmbeddedBarcodeFormat{}, lookup);
    ASSERT_TRUE(match);
    EXPECT_EQ(match->product.id, QStringLiteral("p1"));
    EXPECT_DOUBLE_EQ(match->quantity, 2.5);
    // The search stops at the first product found, so the third candidate, 2000123, is never asked
    // for.
    EXPECT_EQ(asked, (QStringList{QStringLiteral("00123"), QStringLiteral("123")}));
    EXPECT_FALSE(resolveScaleLabel(QStringLiteral("7501000000001"), EmbeddedBarcodeFormat{}, lookup));
}

// Saves settings that differ from the defaults, reads them back, then overwrites the stored JSON
// with damaged text. Reading must fall back to the defaults and not throw, so a bad row cannot
// stop the program from using its settings.
TEST(ScaleSettingsStore, damagedRowsReadAsTheDefaults)
{
    QTemporaryDir dir;
    AppDatabase database = AppDatabase::open(dir.filePath(QStringLiteral("caja.db")));
    ScaleSettingsRepository store(database);
    EXPECT_EQ(store.read().port, std::nullopt);

    ScaleSettings settings;
    settings.port = QStringLiteral("/dev/ttyUSB0");
    settings.protocol = ScaleProtocol::mettler8217;
    settings.barcode.value = EmbeddedValue::price;
    settings.barcode.codeLength = 6;
    store.save(settings);
    const ScaleSettings read = store.read();
    EXPECT_EQ(read.port, QStringLiteral("/dev/ttyUSB0"));
    EXPECT_EQ(read.protocol, ScaleProtocol::mettler8217);
    EXPECT_EQ(read.barcode.codeLength, 6);
    EXPECT_EQ(read.barcode.value, EmbeddedValue::price);

    // Text that is not JSON, a length stored as a string, and a length and protocol outside the
    // known values. In the second row the string "6" does not count as the number 6, so the length
    // is the default 5.
    const std::pair<const char *, int> rows[] = {
        {"no json", 5},
        {R"({"barcode":{"codeLength":"6"},"port":"COM1"})", 5},
        {R"({"barcode":{"codeLength":7},"port":"COM1","protocol":"otra"})", 5},
    };
    for (const auto &[json, codeLength] : rows) {
        // An UPDATE changes only a row that already exists, so this comes after the save above.
        SQLite::Statement write(database.connection(), "UPDATE scale_settings SET json = ? WHERE id = 1");
        write.bind(1, json);
        write.exec();
        // Damaged behind the repository's back: the file is read afresh, as at the next start.
        const ScaleSettings damaged = ScaleSettingsRepository(database).read();
        // The values saved earlier were 6 and mettler8217, so 5 and torrey can come only from the
        // defaults and not from what was stored before.
        EXPECT_EQ(damaged.barcode.codeLength, codeLength) << json;
        EXPECT_EQ(damaged.protocol, ScaleProtocol::torrey) << json;
    }
}

using FakeScale = PtyScale;

ScaleSettings settingsFor(const QString &port, ScaleProtocol protocol)
{
    ScaleSettings settings;
    settings.port = port;
    settings.protocol = protocol;
    return settings;
}

// One scale serves five reads in a row, each opening the port anew. A read that kept the port
// after a success, a moving load or a time-out would disturb the next one.
TEST(SerialScale, readsThroughARealPortAndClosesItOnEveryWayOut)
{
    FakeScale scale;
    {
        // The last argument is true for torrey, which is asked for its weight, and false further
        // down for continuous, which sends without being asked.
        std::jthread answering = scale.answerAfter(" 0.3504 kg\r\n", std::chrono::milliseconds(50), true);
        const ScaleReading reading =
            waitForTask(readConfiguredScale(settingsFor(scale.portName(), ScaleProtocol::torrey)));
        // The thread would join by itself at the end of the block, but that is too late: the
        // recorded requests are read before then.
        answering.join();
        EXPECT_NEAR(reading.weightKg, 0.350, 1e-9);
        EXPECT_TRUE(reading.stable);
        EXPECT_EQ(scale.requests(), QByteArray("P"));
    }
    {
        std::jthread answering = scale.answerAfter("US 0.120 kg\r\n", std::chrono::milliseconds(0), true);
        const ScaleReading moving =
            waitForTask(readConfiguredScale(settingsFor(scale.portName(), ScaleProtocol::torrey)));
        answering.join();
        EXPECT_FALSE(moving.stable);
    }
    {
        // Silence, then garbage: both end as the time-out, and the port opens again at once after.
        for (const QByteArray &answer : {QByteArray(), QByteArray("sin peso\r\n")}) {
            std::jthread answering = scale.answerAfter(answer, std::chrono::milliseconds(0), true);
            const auto started = std::chrono::steady_clock::now();
            EXPECT_THROW(
                waitForTask(readConfiguredScale(settingsFor(scale.portName(), ScaleProtocol::torrey))),
                ScaleTimeout);
            // Garbage must not end the wait early, because a good line could still follow it. The
            // lower bound checks that for both answers.
            EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1900));
            answering.join();
        }
    }
    {
        // An empty plate is a valid reading of zero and must not be taken for a missing answer.
        std::jthread answering = scale.answerAfter("0.000 kg\n", std::chrono::milliseconds(0), false);
        const ScaleReading zero =
            waitForTask(readConfiguredScale(settingsFor(scale.portName(), ScaleProtocol::continuous)));
        answering.join();
        EXPECT_EQ(zero.weightKg, 0.0);
    }
}

// Catches the errors by hand because the message shown to the user is checked too; the failure
// after each call covers the case where nothing is thrown. For the missing port only the start of
// the message is compared, up to and including the port's name.
TEST(SerialScale, aMissingPortOrNoPortAreStateErrorsNamingIt)
{
    try {
        waitForTask(
            readConfiguredScale(settingsFor(QStringLiteral("/dev/no-such-scale"), ScaleProtocol::torrey)));
        ADD_FAILURE() << "expected a refusal";
    } catch (const StateError &error) {
        EXPECT_TRUE(error.userMessage().startsWith(QStringLiteral("No se pudo abrir /dev/no-such-scale")))
            << error.userMessage().toStdString();
    }
    try {
        waitForTask(readConfiguredScale(ScaleSettings{}));
        ADD_FAILURE() << "expected a refusal";
    } catch (const StateError &error) {
        EXPECT_EQ(error.userMessage(), QStringLiteral("No hay báscula configurada"));
    }
}

// Drives readScale on an open transport, so the test can set the time limit itself and tell a lost
// device from a silent one. Each row gets a new PtyScale, since some rows unplug theirs.
TEST(SerialScale, eachKindOfScaleEndsInItsOwnOutcome)
{
    enum class Outcome { reading, timeout, disconnected };
    struct Row
    {
        const char *name;
        ScaleProtocol protocol;
        PtyScale::Behaviour behaviour;
        Outcome expected;
        ScaleReading reading;
        QByteArray request;
    };
    // The streaming row sends a moving 0.480, a stable 1.234 and the start of a third line, and
    // only the second may be returned. The device unplugged mid-line has sent 1.2 without a line
    // end, which must count as a disconnection and not as a weight.
    const Row rows[] = {
        {"torrey answers P",
         ScaleProtocol::torrey,
         {.answer = " 1.234 kg\r\n"},
         Outcome::reading,
         {1.234, true},
         "P"},
        {"mettler answers W",
         ScaleProtocol::mettler8217,
         {.answer = "\x02"
                    "01.234\r"},
         Outcome::reading,
         {1.234, true},
         "W"},
        {"a streaming scale: the newest complete line",
         ScaleProtocol::continuous,
         {.answer = "US 0.480 kg\r\n 1.234 kg\r\n 1.3", .waitsForRequest = false},
         Outcome::reading,
         {1.234, true},
         ""},
        {"silent", ScaleProtocol::torrey, {}, Outcome::timeout, {}, "P"},
        {"unplugged mid-line",
         ScaleProtocol::torrey,
         {.answer = " 1.2", .unplugsAfterAnswer = true},
         Outcome::disconnected,
         {},
         "P"},
        {"unplugged before answering",
         ScaleProtocol::continuous,
         {.waitsForRequest = false, .unplugsAfterAnswer = true},
         Outcome::disconnected,
         {},
         ""},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        PtyScale scale;
        // Opened before the device starts, so what a streaming scale sends, or its unplugging,
        // meets a port that is already open.
        std::unique_ptr<ScaleTransport> transport =
            LibSerialPortProvider::open(scale.portName(), row.protocol);
        std::jthread device = scale.play(row.behaviour);
        // A long limit for the faults, so only the device's failure can end them in time.
        const auto limit =
            row.expected == Outcome::timeout ? std::chrono::milliseconds(200) : std::chrono::seconds(2);
        // Only the handlers below change this, so a normal return counts as a reading. After an
        // exception the reading keeps its default value, which is what the failing rows expect.
        Outcome outcome = Outcome::reading;
        ScaleReading reading;
        try {
            reading = waitForTask(readScale(*transport, row.protocol, limit));
        } catch (const ScaleTimeout &) {
            outcome = Outcome::timeout;
        } catch (const ScaleDisconnected &error) {
            outcome = Outcome::disconnected;
            EXPECT_TRUE(error.userMessage().startsWith(QStringLiteral("No se pudo leer la báscula")));
        }
        // Waits until the device has finished before the port is closed and its requests are
        // compared.
        device.join();
        transport->close();
        EXPECT_EQ(outcome, row.expected);
        EXPECT_EQ(reading, row.reading);
        // Shows what the protocol sent: P for torrey, W for mettler8217 and nothing for
        // continuous, even when the read ends in a failure.
        EXPECT_EQ(scale.requests(), row.request);
    }
}

} // namespace
