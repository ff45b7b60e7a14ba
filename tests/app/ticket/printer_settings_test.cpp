/*
 * Checks how printer settings turn into JSON and back, and how a store keeps them in one file. The
 * first tests work in memory: reading with fallbacks, writing, copying. The store tests use a
 * temporary folder that goes away with the test and look at the disk through two small helpers, so
 * what the store reports is compared with the bytes it left behind.
 */
#include "ticket/printer_settings.h"

#include "domain/base/user_error.h"
#include "support/qt_printers.h"
#include "ticket/printer_settings_store.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// WriteOnly truncates, so a second call replaces the text. The ASSERT returns from this helper
// alone; the calling test carries on. The file is flushed and closed when it goes out of scope,
// before the store reads it.
void writeSettingsFile(const QString &path, const QByteArray &text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// A file that cannot be opened reads as empty; the tests compare with non-empty text, so a missing
// copy still fails them.
QByteArray readSettingsFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Unknown text (mm90, CP437, never) and a value of the wrong type (link 3, cut as the string
// "true") fall back for that key alone: in the cut row openDrawer is still read as true. An empty
// footer is a value and stays empty; a missing one gets the default line.
TEST(PrinterSettings, readsEachKeyOnItsOwnWithItsDefault)
{
    struct Row
    {
        const char *json;
        std::function<bool(const PrinterSettings &)> holds;
    };
    const Row rows[] = {
        {R"({"paper":"mm90"})", [](const PrinterSettings &s) { return s.paper == PaperWidth::mm58; }},
        {R"({"paper":"mm80"})", [](const PrinterSettings &s) { return s.paper == PaperWidth::mm80; }},
        {R"({"codePage":"CP437"})",
         [](const PrinterSettings &s) { return s.codePage == EscPosCodePage::cp850; }},
        {R"({"link":"usb","deviceId":"x"})",
         [](const PrinterSettings &s) { return s.link == PrinterLinkKind::none; }},
        {R"({"link":3})", [](const PrinterSettings &s) { return s.link == PrinterLinkKind::none; }},
        {R"({"cut":"true","openDrawer":true})",
         [](const PrinterSettings &s) { return !s.cut && s.openDrawer; }},
        {R"({"footer":""})", [](const PrinterSettings &s) { return s.footer.isEmpty(); }},
        {R"({})",
         [](const PrinterSettings &s) { return s.footer == QStringLiteral("¡Gracias por su compra!"); }},
        {R"({"receiptPrintMode":"ask"})",
         [](const PrinterSettings &s) { return s.receiptPrintMode == ReceiptPrintMode::ask; }},
        {R"({"receiptPrintMode":"never"})",
         [](const PrinterSettings &s) { return s.receiptPrintMode == ReceiptPrintMode::always; }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.json);
        EXPECT_TRUE(row.holds(PrinterSettings::fromJson(Json::parse(row.json))));
    }
}

TEST(PrinterSettings, writesKeysInOrderAndReadsThemBack)
{
    PrinterSettings settings;
    settings.link = PrinterLinkKind::network;
    settings.deviceId = QStringLiteral("192.168.1.50:9100");
    settings.deviceName = QStringLiteral("Caja 1");
    settings.paper = PaperWidth::mm80;
    settings.codePage = EscPosCodePage::wpc1252;
    settings.cut = true;
    settings.footer = QStringLiteral("Vuelva pronto");
    settings.labelBarcode = LabelBarcodeMode::digits;
    // Comparing the dumped text fixes the key order as well as the values. Three keys not set
    // above show their defaults: openDrawer and labelCut false, receiptPrintMode always.
    EXPECT_EQ(settings.toJson().dump(),
              R"({"link":"network","deviceId":"192.168.1.50:9100","deviceName":"Caja 1","paper":"mm80",)"
              R"("codePage":"wpc1252","cut":true,"openDrawer":false,"footer":"Vuelva pronto",)"
              R"("labelBarcode":"digits","labelCut":false,"receiptPrintMode":"always"})");
    EXPECT_EQ(PrinterSettings::fromJson(settings.toJson()), settings);
    EXPECT_EQ(settings.toString(), QStringLiteral("PrinterSettings(network, Caja 1, 80 mm, wpc1252)"));
}

TEST(PrinterSettings, copiesKeepTheFooterAndConfiguredNeedsLinkAndDevice)
{
    PrinterSettings read = PrinterSettings::fromJson(Json::parse(R"({"footer":"Hasta luego"})"));
    // copyWith changes the fields named in the braces and carries the rest over, so the footer
    // survives. The device is empty, hence not configured; adding one to this copy is enough
    // because the windows link carries over too.
    const PrinterSettings copy = read.copyWith({.link = PrinterLinkKind::windows, .deviceId = QString()});
    EXPECT_EQ(copy.footer, QStringLiteral("Hasta luego"));
    EXPECT_FALSE(copy.configured());
    EXPECT_TRUE(copy.copyWith({.deviceId = QStringLiteral("TM-T20")}).configured());
    EXPECT_FALSE(
        copy.copyWith({.link = PrinterLinkKind::none, .deviceId = QStringLiteral("TM-T20")}).configured());
}

TEST(PrinterSettingsStore, givesDefaultsForAMissingOrEmptyFileWithoutComplaint)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("impresora.json"));
    PrinterSettingsStore store(path);
    PrinterSettingsLoad missing = store.read();
    EXPECT_EQ(missing.settings, PrinterSettings{});
    EXPECT_FALSE(missing.problem);
    // Blanks and a line end count as an empty file, not as damaged JSON.
    writeSettingsFile(path, "  \n");
    EXPECT_FALSE(store.read().problem);
}

TEST(PrinterSettingsStore, setsADamagedFileAsideAndReportsItOnce)
{
    // Text cut off halfway, valid JSON that is no object, and an object whose paper is a number.
    // The last is refused whole: its readable deviceId is not kept and the settings come out as
    // defaults.
    const char *damaged[] = {R"({"link":"network",)", R"([1,2])",
                             R"({"paper":80,"deviceId":"impresora-buena"})"};
    for (const char *text : damaged) {
        SCOPED_TRACE(text);
        // A fresh folder for each text keeps the .danado name free; in a shared one the next copy
        // would get a numbered name.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("impresora.json"));
        writeSettingsFile(path, text);
        PrinterSettingsStore store(path);

        const PrinterSettingsLoad first = store.read();
        EXPECT_EQ(first.settings, PrinterSettings{});
        ASSERT_TRUE(first.problem);
        EXPECT_TRUE(first.problem->contains(QStringLiteral("impresora.json.danado")));
        EXPECT_EQ(readSettingsFile(path + QStringLiteral(".danado")), QByteArray(text));
        EXPECT_FALSE(store.read().problem);

        // Saving new settings must leave the set-aside copy as it was.
        store.save(PrinterSettings{});
        EXPECT_EQ(readSettingsFile(path + QStringLiteral(".danado")), QByteArray(text));
    }
}

TEST(PrinterSettingsStore, keepsEveryEarlierDamagedCopy)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("impresora.json"));
    PrinterSettingsStore store(path);
    writeSettingsFile(path, "{uno");
    store.read();
    writeSettingsFile(path, "{dos");
    const PrinterSettingsLoad second = store.read();
    ASSERT_TRUE(second.problem);
    EXPECT_EQ(readSettingsFile(path + QStringLiteral(".danado")), QByteArray("{uno"));
    EXPECT_EQ(readSettingsFile(path + QStringLiteral(".danado-2")), QByteArray("{dos"));
}

TEST(PrinterSettingsStore, savesIntoANewFolderAndReadsItBack)
{
    QTemporaryDir dir;
    // The datos folder does not exist yet, so save has to create it before it writes.
    PrinterSettingsStore store(dir.filePath(QStringLiteral("datos/impresora.json")));
    PrinterSettings settings;
    settings.link = PrinterLinkKind::bluetooth;
    settings.deviceId = QStringLiteral("00:11:22:33:44:55");
    store.save(settings);
    EXPECT_EQ(store.read().settings, settings);
}

TEST(PrinterSettingsStore, reportsAFileThatCannotBeWritten)
{
    QTemporaryDir dir;
    // A plain file stands where the folder would have to be, so the save fails whatever rights the
    // test runs with.
    writeSettingsFile(dir.filePath(QStringLiteral("ocupado")), "x");
    PrinterSettingsStore store(dir.filePath(QStringLiteral("ocupado/impresora.json")));
    try {
        store.save(PrinterSettings{});
        FAIL() << "saved under a file";
    } catch (const UserError &error) {
        EXPECT_EQ(error.userMessage(),
                  QStringLiteral("No se pudo guardar la configuración de la impresora."));
    }
}
