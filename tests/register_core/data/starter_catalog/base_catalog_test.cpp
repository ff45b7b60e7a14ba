/*
 * Exercises the starter catalogue, a tab-separated text with one product per line, ordered by code
 * and usually delivered as gzip. Small texts are compressed in memory and read back through
 * fromGzip, while fromText is used where compression does not matter. The tests then follow the
 * data through listing, lookup by code and the summary. Failures are covered on both roads:
 * fromGzip throws, whereas loadBaseCatalog hands back an empty catalogue with the message.
 */
#include "data/starter_catalog/base_catalog.h"

#include "support/gzip_bytes.h"

#include <gtest/gtest.h>

namespace {

// Compresses the text first, so tests that use it cover decompression as well as line parsing.
BaseCatalog catalogOf(const char *text)
{
    return BaseCatalog::fromGzip(gzipBytes(QByteArray(text)));
}

// Copies the entries into a vector so that content and order can be compared in a single
// expectation.
std::vector<BaseCatalogEntry> allEntries(const BaseCatalog &catalog)
{
    std::vector<BaseCatalogEntry> entries;
    for (const BaseCatalogEntry &entry : catalog.entries()) {
        entries.push_back(entry);
    }
    return entries;
}

BaseCatalogEntry entry(const char *code, const char *description, const char *department = "",
                       const char *presentation = "")
{
    return {QString::fromUtf8(code), QString::fromUtf8(description), QString::fromUtf8(department),
            QString::fromUtf8(presentation)};
}

TEST(BaseCatalog, anEmptyCatalogueListsCountsAndFindsNothing)
{
    // An empty catalogue can be made directly or come from a valid gzip stream that holds no text;
    // both must behave alike.
    for (const BaseCatalog &catalog : {BaseCatalog::empty(), catalogOf("")}) {
        EXPECT_TRUE(allEntries(catalog).empty());
        EXPECT_EQ(catalog.length(), 0);
        EXPECT_EQ(catalog.findByCode(QStringLiteral("7501")), std::nullopt);
        EXPECT_EQ(catalog.summarize(6).entryCount, 0);
    }
}

TEST(BaseCatalog, readsFieldsAsTheyStandAndSkipsEmptyLines)
{
    // Covers a line with only a code, a fifth column that is ignored, and a carriage return that
    // stays in the description because only LF ends a line.
    const BaseCatalog catalog =
        catalogOf("\n0001\n7501\tLeche 1 l\tLácteos\tBotella\textra\n\n7502\tPan\r\n7503\tAtún\tAbarrotes");
    const std::vector<BaseCatalogEntry> expected{entry("0001", ""),
                                                 entry("7501", "Leche 1 l", "Lácteos", "Botella"),
                                                 entry("7502", "Pan\r"), entry("7503", "Atún", "Abarrotes")};
    EXPECT_EQ(allEntries(catalog), expected);
    // Empty lines count, and a last line without LF counts too.
    EXPECT_EQ(catalog.length(), 6);
    EXPECT_EQ(catalog.findByCode(QStringLiteral("7503")), expected[3]);
}

TEST(BaseCatalog, findsCodesExactlyAndBarcodesInTheirOtherForm)
{
    // The lines are in byte order, which a binary search depends on: "0123..." before "0750...",
    // and 750 before 7501 before 751. New lines must keep that order.
    const BaseCatalog catalog = catalogOf("012345678905\tUPC guardado como 12\n"
                                          "0750100000001\tEAN guardado con cero\n"
                                          "750\tTres\n7501\tCuatro\n751\tOtro\n");
    struct Row
    {
        const char *name;
        const char *code;
        const char *found; // description, or null for no hit
    };
    // A 12-digit code is retried with a zero in front, and a 13-digit code that starts with zero
    // is retried without it. Dropping the first digit of 1012345678905 would hit the stored
    // 012345678905, so that row shows that only a zero may be dropped.
    const Row rows[] = {
        {"exact short code", "750", "Tres"},
        {"code that extends a shorter one", "7501", "Cuatro"},
        {"neighbour", "751", "Otro"},
        {"a prefix of codes is no code", "75", nullptr},
        {"past the last code", "9", nullptr},
        {"before the first code", "0", nullptr},
        {"UPC-A stored as EAN-13", "750100000001", "EAN guardado con cero"},
        {"EAN-13 with leading zero stored as UPC-A", "0012345678905", "UPC guardado como 12"},
        {"EAN-13 without leading zero gets no retry", "1012345678905", nullptr},
        {"surrounding blanks are trimmed", "  751 ", "Otro"},
        {"blank code", "   ", nullptr},
        {"non-ASCII code", "75ñ", nullptr},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const std::optional<BaseCatalogEntry> hit = catalog.findByCode(QString::fromUtf8(row.code));
        if (row.found == nullptr) {
            EXPECT_EQ(hit, std::nullopt);
        } else {
            ASSERT_TRUE(hit.has_value());
            EXPECT_EQ(hit->description, QString::fromUtf8(row.found));
        }
    }
}

TEST(BaseCatalog, binarySearchFindsEveryCodeOfALargeFileAndNothingBetween)
{
    QByteArray text;
    for (int index = 0; index < 5000; ++index) {
        // Codes go up in steps of two, which leaves every odd number free as a sure miss right
        // beside a hit. Index 7 gives 7500000000014, and 7500000000015 must not be found.
        text += QByteArray::number(7500000000000LL + index * 2LL) + "\tProducto " + QByteArray::number(index)
                + "\n";
    }
    const BaseCatalog catalog = BaseCatalog::fromText(text);
    // A step of 7 samples positions across the whole file without looking up all 5000.
    for (int index = 0; index < 5000; index += 7) {
        const QString code = QString::number(7500000000000LL + index * 2LL);
        const std::optional<BaseCatalogEntry> hit = catalog.findByCode(code);
        ASSERT_TRUE(hit.has_value()) << code.toStdString();
        EXPECT_EQ(hit->description, QStringLiteral("Producto %1").arg(index));
        EXPECT_EQ(catalog.findByCode(QString::number(7500000000000LL + index * 2LL + 1)), std::nullopt);
    }
}

TEST(BaseCatalog, readsAFileOfSeveralGzipMembers)
{
    // Gzip allows several members in a row, so reading must go on after the first one ends;
    // stopping there would lose 7502 without any error.
    const BaseCatalog catalog = BaseCatalog::fromGzip(gzipBytes("7501\tLeche\n") + gzipBytes("7502\tPan\n"));
    EXPECT_EQ(allEntries(catalog), (std::vector{entry("7501", "Leche"), entry("7502", "Pan")}));
}

TEST(BaseCatalog, refusesFilesItCannotReadWithASpanishMessage)
{
    // Each line has 53 bytes, so the text comes to 1,060,000 bytes, far above the 64 KiB (65,536
    // bytes) cap used in the last row.
    QByteArray large;
    for (int index = 0; index < 20000; ++index) {
        large += "7500000000000\tProducto de relleno para pasar el tope\n";
    }
    const QByteArray whole = gzipBytes(large);
    struct Row
    {
        const char *name;
        QByteArray bytes;
        qsizetype maxBytes;
        const char *message;
    };
    // Ten bytes are just the fixed gzip header, so that row has no compressed data at all. The
    // damaged body overwrites bytes 20 to 219 and keeps the length, which makes it a corrupt
    // stream rather than a short one. Bytes after the stream that do not start another member are
    // refused too.
    const Row rows[] = {
        {"no bytes", QByteArray(), BaseCatalog::defaultMaxBytes, "no es un archivo gzip"},
        {"plain text", QByteArray("7501\tLeche\n"), BaseCatalog::defaultMaxBytes, "no es un archivo gzip"},
        {"cut in half", whole.left(whole.size() / 2), BaseCatalog::defaultMaxBytes, "incompleto"},
        {"only the header", whole.left(10), BaseCatalog::defaultMaxBytes, "incompleto"},
        {"garbage after the stream", whole + QByteArray("basura"), BaseCatalog::defaultMaxBytes,
         "no es un archivo gzip"},
        {"damaged body", whole.left(20) + QByteArray(200, '\xff') + whole.mid(220),
         BaseCatalog::defaultMaxBytes, "no es un archivo gzip"},
        {"larger than the cap once decompressed", whole, qsizetype{64} * 1024, "demasiado grande"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        try {
            BaseCatalog::fromGzip(row.bytes, row.maxBytes);
            // Reached only when nothing was thrown; without it a file accepted by mistake would
            // pass the test.
            ADD_FAILURE() << "expected BaseCatalogFormatError";
        } catch (const BaseCatalogFormatError &error) {
            EXPECT_TRUE(error.userMessage().contains(QString::fromUtf8(row.message))) << error.what();
            EXPECT_TRUE(error.userMessage().startsWith(QString::fromUtf8("El catálogo inicial")));
        }
    }
}

TEST(BaseCatalog, loadingAnUnreadableFileGivesAnEmptyCatalogueAndTheReason)
{
    const QByteArray good = gzipBytes("7501\tLeche\n7502\tPan\n");
    const BaseCatalogLoad loaded = loadBaseCatalog(good);
    EXPECT_EQ(loaded.error, std::nullopt);
    EXPECT_EQ(loaded.catalog.length(), 2);

    // The gzip trailer is 8 bytes long, so cutting 6 leaves all the compressed data but an
    // unfinished trailer. The file still counts as incomplete, and none of its lines may be used.
    const BaseCatalogLoad truncated = loadBaseCatalog(good.left(good.size() - 6));
    EXPECT_TRUE(truncated.catalog.isEmpty());
    EXPECT_EQ(truncated.error,
              QString::fromUtf8("El catálogo inicial está incompleto; vuelve a descargarlo."));
    EXPECT_EQ(truncated.catalog.findByCode(QStringLiteral("7501")), std::nullopt);
}

TEST(BaseCatalog, aLineThatIsNotUtf8FailsWhenReachedAndNotBefore)
{
    // Loading does not check the encoding; a line is decoded when it is returned. Codes 7501 and
    // 7503 on either side stay usable, while finding 7502 throws, and so does the summary because
    // it has to read every line.
    const BaseCatalog catalog =
        BaseCatalog::fromText(QByteArray("7501\tLeche\n7502\tPan \xff\xfe\n7503\tAtún\n"));
    EXPECT_EQ(catalog.findByCode(QStringLiteral("7501")), entry("7501", "Leche"));
    EXPECT_EQ(catalog.findByCode(QStringLiteral("7503")), entry("7503", "Atún"));
    EXPECT_THROW(catalog.findByCode(QStringLiteral("7502")), BaseCatalogFormatError);
    EXPECT_THROW(catalog.summarize(6), BaseCatalogFormatError);
}

TEST(BaseCatalog, summaryCountsDepartmentsAndPicksTheirMostTellingProduct)
{
    // Entries with a blank description are left out, here 0001 and 5001, so 10 lines give 8
    // entries and Bebidas counts 3 instead of 4. A department made only of blanks is counted under
    // "Sin departamento".
    const BaseCatalog catalog = catalogOf("0001\n"
                                          "1001\tAgua\tBebidas\n"
                                          "1002\tRefresco de cola 600 ml\tBebidas\tBotella\n"
                                          "1003\tJugo de mango 1 l\tBebidas\tCaja\n"
                                          "2001\tArroz 1kg\tAbarrotes\n"
                                          "2002\tFrijol negro 900 g\tAbarrotes\n"
                                          "3001\tJabón de tocador 150 g\tLimpieza\tPieza\n"
                                          "3002\tCloro\tLimpieza\n"
                                          "4001\tVela\t  \n"
                                          "5001\t   \tBebidas\n");
    const BaseCatalogSummary summary = catalog.summarize(3);
    EXPECT_EQ(summary.entryCount, 8);
    // The largest department comes first.
    const std::vector<BaseCatalogDepartmentCount> counts{{3, QStringLiteral("Bebidas")},
                                                         {2, QStringLiteral("Abarrotes")},
                                                         {2, QStringLiteral("Limpieza")},
                                                         {1, QStringLiteral("Sin departamento")}};
    EXPECT_EQ(summary.departmentCounts, counts);
    // Equal best scores keep the earlier entry; a presentation and a size beat either alone.
    const std::vector<BaseCatalogEntry> samples{
        entry("1002", "Refresco de cola 600 ml", "Bebidas", "Botella"),
        entry("2002", "Frijol negro 900 g", "Abarrotes"),
        entry("3001", "Jabón de tocador 150 g", "Limpieza", "Pieza")};
    EXPECT_EQ(summary.sampleEntries, samples);
}

TEST(BaseCatalog, theSeededIdIsTheCodeBehindAPrefix)
{
    // The id depends on the code alone, so the same code gives the same id each time.
    EXPECT_EQ(baseProductId(QStringLiteral("7501055300075")), QStringLiteral("base-7501055300075"));
}

} // namespace
