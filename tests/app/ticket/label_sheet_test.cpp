/*
 * Checks the printed sheet of shelf labels from the outside, by making a real PDF and reading it
 * with command-line tools. Entries go through `printLabels` into a `LabelSheetPrinter`, which
 * gathers the labels, and `labelSheetsPdf` turns them into the file. The tests then scan the bar
 * codes, read the text and count the pages. Those that need a tool are skipped where it is not
 * installed.
 */
#include "ticket/label_sheet.h"

#include "domain/base/user_error.h"
#include "domain/cash/currency_catalog.h"
#include "support/wait_for_task.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QString run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    // A program that cannot start or takes over a minute gives an empty string, which then fails
    // the caller's own check. The exit code is not looked at.
    if (!process.waitForFinished(60000)) {
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The sheets of these entries, as a PDF file in `dir`.
QString sheetsFile(const QTemporaryDir &dir, const std::vector<LabelEntry> &entries)
{
    const CurrencyCatalog currencies;
    LabelSheetPrinter sheet(currencies);
    // The task has to finish before `labels()` is read, because the printer gathers the labels
    // while it runs.
    waitForTask(printLabels(sheet, entries, currencies));
    const QString path = dir.filePath(QStringLiteral("etiquetas.pdf"));
    // The file is closed and flushed when it goes out of scope on return, so the tools started by
    // the caller find it complete.
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(labelSheetsPdf(sheet.labels()));
    return path;
}

ShelfLabel sheetLabelOf(const char *description, qint64 price, const char *code)
{
    return {QString::fromUtf8(description), price, QString::fromLatin1(code), QStringLiteral("unit"),
            QStringLiteral("Abarrotes Doña Lupe")};
}

} // namespace

// A scanner at the shelf reads back every symbol of the sheet: each product's code once per copy,
// and a code that is no EAN-13 is printed as text only.
TEST(LabelSheet, aScannerReadsEachProductsCodeFromThePrintedSheet)
{
    for (const char *tool : {"zbarimg", "pdftoppm", "pdftotext"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
            GTEST_SKIP() << tool << " is not installed (scripts/install-deps installs it)";
        }
    }
    QTemporaryDir dir;
    const QString pdf =
        sheetsFile(dir, {{sheetLabelOf("Leche entera deslactosada light 1 L", 2890, "7501055300846"), 2},
                         {sheetLabelOf("Queso Oaxaca", 9900, "QS-1"), 1},
                         {sheetLabelOf("Pan de caja", 4550, "2900000000018"), 1},
                         {sheetLabelOf("Refresco de cola", 1800, "0036000291452"), 1}});
    // This is a name without an ending: `pdftoppm` adds ".png" itself, and `-singlefile` keeps it
    // from adding a page number.
    const QString page = dir.filePath(QStringLiteral("hoja"));
    run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-gray"),
                                     QStringLiteral("-png"), QStringLiteral("-singlefile"), pdf, page});
    ASSERT_TRUE(QFile::exists(page + QStringLiteral(".png")));
    QStringList read = run(QStringLiteral("zbarimg"), {QStringLiteral("-q"), page + QStringLiteral(".png")})
                           .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The scanner names a symbol once however many times the page holds it.
    read.sort();
    // The list is in text order because of the sort. "QS-1" must be missing, as it is no EAN-13
    // and gets no bars, and the code with leading zeros must come back with all thirteen digits.
    EXPECT_EQ(read,
              (QStringList{QStringLiteral("EAN-13:0036000291452"), QStringLiteral("EAN-13:2900000000018"),
                           QStringLiteral("EAN-13:7501055300846")}));

    // The code is spaced out under its bars; the text reader reads its letters apart.
    const QString text =
        run(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")}).remove(QLatin1Char(' '));
    EXPECT_EQ(text.count(QStringLiteral("$28.90")), 2) << "one label per copy";
    // The shop name stands on each label, and the copies add up to 2 + 1 + 1 + 1 = 5.
    EXPECT_EQ(text.count(QStringLiteral("AbarrotesDoñaLupe")), 5);
    for (const char *shown : {"$99.00", "QS-1", "QuesoOaxaca", "Lecheentera", "$45.50", "$18.00"}) {
        EXPECT_TRUE(text.contains(QString::fromUtf8(shown))) << shown;
    }
}

TEST(LabelSheet, fillsAPageOfTwentyOneLabelsBeforeStartingTheNext)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty()) {
        GTEST_SKIP() << "pdfinfo is not installed (scripts/install-deps installs it)";
    }
    // These counts sit on both sides of a full page: 21 labels still fit on one, the 22nd opens a
    // second, and 43 is two full pages plus one label.
    for (const auto &[copies, pages] : {std::pair{1, 1}, {21, 1}, {22, 2}, {43, 3}}) {
        SCOPED_TRACE(copies);
        QTemporaryDir dir;
        const QString pdf = sheetsFile(dir, {{sheetLabelOf("Pan", 500, "2900000000018"), copies}});
        // The line break in the pattern ends the number, so an expected 1 does not match a count
        // such as 12.
        EXPECT_TRUE(run(QStringLiteral("pdfinfo"), {pdf})
                        .contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\\n").arg(pages))));
    }
}

TEST(LabelSheet, takesLabelsOnly)
{
    const CurrencyCatalog currencies;
    LabelSheetPrinter sheet(currencies);
    // A plain ticket carries no label. It must be refused with an error for the user and leave
    // nothing behind on the sheet.
    EXPECT_THROW(waitForTask(sheet.printTicket(Ticket{})), UserError);
    EXPECT_TRUE(sheet.labels().empty());
}
