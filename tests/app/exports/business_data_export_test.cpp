/*
 * Exports a small SQLite register to a zip archive and judges the result from outside. For each
 * fixture test, SetUp builds the database, writes the archive and has Python's zipfile unpack it
 * into an "out" folder; the tests then compare the unpacked bytes with exact expected text. Two
 * tests stand apart from that fixture: one for the text of real numbers, one for a destination
 * folder that does not exist.
 */
#include "exports/business_data_export.h"

#include "domain/base/user_error.h"
#include "readers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

namespace {

// A small register database with the values that trip a CSV writer and every kind of PIN material.
QString exportFixture(const QTemporaryDir &dir)
{
    const QString path = dir.filePath(QStringLiteral("caja.db"));
    // The connection closes when the function returns, so the export opens a file that is no
    // longer in use here.
    SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    // Each table brings its own case: products has a comma, quotes, a line feed, NULL, an empty
    // string and a blob; kits has no rows; odd"name needs escaping both as a table and as a
    // column; only_secrets has nothing but a PIN column.
    db.exec(
        "CREATE TABLE products (id TEXT, description TEXT, price REAL, note TEXT, photo BLOB);"
        "INSERT INTO products VALUES ('p1', 'Leche, entera', 2.0, NULL, x'00FF');"
        "INSERT INTO products VALUES ('p2', 'Pan \"bimbo\"', 0.1, '', NULL);"
        "INSERT INTO products VALUES ('p3', 'Año ñandú á', 3, 'dos\nrenglones', NULL);"
        "CREATE TABLE cashiers (id TEXT, name TEXT, pin_hash TEXT, pin_verifier TEXT, pin_index TEXT,"
        " token TEXT);"
        "INSERT INTO cashiers VALUES ('c1', 'Ana', 'HASHSECRET', 'VERIFSECRET', 'INDEXSECRET', 'TOKSECRET');"
        "CREATE TABLE cashier_pin_key (id INTEGER, key TEXT);"
        "INSERT INTO cashier_pin_key VALUES (1, 'KEYSECRET');"
        "CREATE TABLE credentials (token TEXT); CREATE TABLE product_word (w TEXT);"
        "CREATE TABLE kits (id TEXT, name TEXT);"
        "CREATE TABLE events (id TEXT, type TEXT, payload TEXT);"
        "INSERT INTO events VALUES ('e1', 'cashier.saved',"
        " '{\"id\":\"c1\",\"name\":\"Ana\",\"pinVerifier\":\"VERIFSECRET\",\"role\":\"owner\"}');"
        "INSERT INTO events VALUES ('e2', 'sale.recorded', '{\"total\":2250}');"
        "CREATE TABLE \"odd\"\"name\" (\"col\"\"x\" TEXT); INSERT INTO \"odd\"\"name\" VALUES ('v');"
        "CREATE TABLE only_secrets (pin_hash TEXT);");
    return path;
}

QByteArray exportedBytes(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty, so a missing entry shows up as a failed
    // comparison with the expected text.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class BusinessDataExportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure or a skip in SetUp keeps the test body from running, so the tests can
        // rely on the archive having been unpacked.
        ASSERT_TRUE(dir.isValid());
        zip = dir.filePath(QStringLiteral("lumaro-datos-20260315-0930.zip"));
        // The 120 milliseconds are deliberate: the read-me must print them.
        files = BusinessDataExport::writeArchive(exportFixture(dir), zip,
                                                 QDateTime(QDate(2026, 3, 15), QTime(9, 30, 5, 120)));
        if (!readers::installed(readers::python())) {
            GTEST_SKIP() << "python3 is not installed";
        }
        // Python's zipfile lists and unpacks the archive: names, order, contents.
        const std::optional<QString> names = readers::run(
            readers::python(),
            {QStringLiteral("-c"),
             QStringLiteral(
                 "import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); z.extractall(sys.argv[2]);"
                 " print('\\n'.join(z.namelist()))"),
             zip, dir.filePath(QStringLiteral("out"))});
        ASSERT_TRUE(names.has_value());
        // trimmed() drops the line end that print adds; without it the list would finish with an
        // empty name.
        entries = names->trimmed().split(QLatin1Char('\n'));
    }

    QByteArray entry(const char *name) const
    {
        return exportedBytes(dir.filePath(QStringLiteral("out/") + QString::fromUtf8(name)));
    }

    QTemporaryDir dir;
    QString zip;
    std::vector<ExportedTable> files;
    QStringList entries;
};

TEST_F(BusinessDataExportTest, oneFilePerTableInNameOrderWithSpanishNamesThenTheReadMe)
{
    // The order follows the table names in the database, not the Spanish file names: events comes
    // before kits, so operaciones.csv stands before kits.csv. The tables credentials,
    // product_word, cashier_pin_key and only_secrets give no file.
    EXPECT_EQ(entries, (QStringList{QStringLiteral("cajeros.csv"), QStringLiteral("operaciones.csv"),
                                    QStringLiteral("kits.csv"), QStringLiteral("odd\"name.csv"),
                                    QStringLiteral("productos.csv"), QStringLiteral("LEEME.txt")}));
    EXPECT_FALSE(QFile::exists(zip + QStringLiteral(".part")));
    // Only the archive is left in the folder: the tables waited in a working folder of their own.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden),
              (QStringList{QStringLiteral("caja.db"), QStringLiteral("lumaro-datos-20260315-0930.zip"),
                           QStringLiteral("out")}));
}

TEST_F(BusinessDataExportTest, fieldsAreQuotedOnlyWhenTheyMustBeAndEveryLineEndsInCrLf)
{
    // The file opens with a UTF-8 byte order mark. The blob 00 FF is written in base64 as AP8=,
    // while NULL and the empty string both become an empty field. The line feed inside the note
    // stays a bare LF; only the row ends are CR LF.
    const QByteArray expected = "\xEF\xBB\xBF"
                                "id,description,price,note,photo\r\n"
                                "p1,\"Leche, entera\",2.0,,AP8=\r\n"
                                "p2,\"Pan \"\"bimbo\"\"\",0.1,,\r\n"
                                // A whole number in a REAL column is stored as a real: 3 reads 3.0.
                                "p3,Año ñandú á,3.0,\"dos\nrenglones\",\r\n";
    EXPECT_EQ(entry("productos.csv"), expected);
    EXPECT_EQ(entry("kits.csv"), QByteArray("\xEF\xBB\xBFid,name\r\n"));
    // Quotes are doubled in headings as well as in values, so the column col"x reads "col""x".
    EXPECT_EQ(entry("odd\"name.csv"), QByteArray("\xEF\xBB\xBF\"col\"\"x\"\r\nv\r\n"));

    // Python's csv reads the same rows back.
    const std::optional<QString> rows = readers::run(
        readers::python(),
        {QStringLiteral("-c"),
         QStringLiteral(
             "import csv, sys; r = list(csv.reader(open(sys.argv[1], encoding='utf-8-sig', newline='')));"
             " print(r[1][1] + '|' + r[2][1] + '|' + r[3][1] + '|' + repr(r[3][3]))"),
         dir.filePath(QStringLiteral("out/productos.csv"))});
    ASSERT_TRUE(rows.has_value());
    // repr() shows the line feed as a backslash and an n, which keeps the printed row on one line.
    EXPECT_EQ(rows->trimmed(), QStringLiteral("Leche, entera|Pan \"bimbo\"|Año ñandú á|'dos\\nrenglones'"));
}

TEST_F(BusinessDataExportTest, noPinMaterialLeavesTheRegister)
{
    EXPECT_EQ(entry("cajeros.csv"), QByteArray("\xEF\xBB\xBFid,name\r\nc1,Ana\r\n"));
    EXPECT_FALSE(entries.contains(QStringLiteral("cashier_pin_key.csv")));
    EXPECT_FALSE(entries.contains(QStringLiteral("only_secrets.csv")));
    const QByteArray events = entry("operaciones.csv");
    // The PIN verifier also sits inside the JSON payload of an event, where dropping columns does
    // not reach it; the key has to go while the rest of the payload stays.
    EXPECT_FALSE(events.contains("pinVerifier")) << events.constData();
    // JSON inside a CSV field has its quotes doubled, hence ""role"" and not "role".
    EXPECT_TRUE(events.contains("\"\"role\"\":\"\"owner\"\"")) << events.constData();
    EXPECT_TRUE(events.contains("{\"\"total\"\":2250}")) << events.constData();
    const QByteArray archive = exportedBytes(zip);
    // The planted PIN and token values all end in this word, so one search covers them. The
    // unpacked files are searched as well as the archive, because compression would hide the text
    // in the raw bytes.
    for (const char *secret : {"SECRET"}) {
        EXPECT_FALSE(archive.contains(secret));
        for (const QString &name : entries) {
            EXPECT_FALSE(exportedBytes(dir.filePath(QStringLiteral("out/") + name)).contains(secret))
                << name.toStdString();
        }
    }
}

TEST_F(BusinessDataExportTest, theReadMeDatesTheExportAndCountsTheRowsOfEachFile)
{
    const QStringList lines = QString::fromUtf8(entry("LEEME.txt")).split(QLatin1Char('\n'));
    EXPECT_EQ(lines.at(0), QStringLiteral("Datos del negocio exportados de Lumaro"));
    // The underline is as long as the title above it, 38 characters.
    EXPECT_EQ(lines.at(1), QString(38, QLatin1Char('=')));
    EXPECT_EQ(lines.at(3), QStringLiteral("Fecha: 2026-03-15T09:30:05.120"));
    EXPECT_EQ(lines.at(14), QStringLiteral("- No se incluyen los PIN de los cajeros."));
    // The files are listed in archive order, with data rows counted and the heading left out, so
    // kits.csv has 0. The empty last item comes from the line end that closes the text.
    EXPECT_EQ(lines.mid(21),
              (QStringList{QStringLiteral("Archivos:"), QStringLiteral("  cajeros.csv — 1 renglones"),
                           QStringLiteral("  operaciones.csv — 2 renglones"),
                           QStringLiteral("  kits.csv — 0 renglones"),
                           QStringLiteral("  odd\"name.csv — 1 renglones"),
                           QStringLiteral("  productos.csv — 3 renglones"), QString()}));
    // Unlike the CSV files, the read-me carries no byte order mark.
    EXPECT_FALSE(entry("LEEME.txt").startsWith("\xEF\xBB\xBF"));
}

TEST(BusinessDataExportValues, realsReadBackAndWholeOnesKeepADecimal)
{
    // A whole number gains ".0" so that it still reads as a real, but 1e+21 is left alone because
    // its exponent already says so. 123456789.0 must not fall into exponent form.
    const std::pair<double, const char *> rows[] = {
        {2.0, "2.0"}, {0.1, "0.1"}, {-3.5, "-3.5"}, {1e21, "1e+21"}, {123456789.0, "123456789.0"}};
    for (const auto &[value, text] : rows) {
        EXPECT_EQ(BusinessDataExport::realText(value), text);
    }
}

TEST(BusinessDataExportFailure, aFolderThatCannotBeWrittenLeavesNoArchive)
{
    QTemporaryDir dir;
    const QString database = exportFixture(dir);
    // The folder "missing" is never created, so the archive cannot be written there. Neither the
    // final name nor the ".part" name may remain afterwards.
    const QString zip = dir.filePath(QStringLiteral("missing/lumaro-datos.zip"));
    EXPECT_THROW(BusinessDataExport::writeArchive(database, zip, QDateTime::currentDateTime()), UserError);
    EXPECT_FALSE(QFile::exists(zip));
    EXPECT_FALSE(QFile::exists(zip + QStringLiteral(".part")));
}

} // namespace
