/*
 * Checks the .xlsx reader from its small parts up to whole archives: number text, then XML tokens,
 * then ZIP files built in memory. The token cases run the same text through a tokenizer that sees
 * it whole and one that is fed pieces, and both must agree, because sheets arrive in inflated
 * pieces. The archive cases compare either the full table or the message shown to the user. Many
 * sit just past a limit on cells, bytes or text length, so changing a limit in the reader means
 * recalculating the numbers here.
 */
#include "data/catalog_import/xlsx_reader.h"

#include "data/catalog_import/number_text.h"
#include "data/catalog_import/xml_tokens.h"
#include "register_core/data/catalog_import/crafted_files.h"

#include <gtest/gtest.h>

namespace {

// Returns "(read)" when the archive is accepted, so an expected refusal that does not happen fails
// as a readable text mismatch.
QString xlsxError(const QByteArray &bytes)
{
    try {
        readXlsx(bytes);
    } catch (const ImportFileException &error) {
        return error.userMessage();
    }
    return QStringLiteral("(read)");
}

const QString invalidXlsx = QString::fromUtf8("El archivo no es un Excel válido (.xlsx).");
const QString tooLarge = QString::fromUtf8("El Excel es demasiado grande para importarlo de una vez.");

// Packs many oddities into one text: a ">" inside a comment and inside a quoted value, single
// quotes, spaces around "=" and inside a closing tag, a prefix, a repeated attribute and a tag cut
// off by the end.
const std::string malformedXml = "<?xml version=\"1.0\"?><!-- a > b --><x:row r='2' a=\"1>2\" b = \"&amp;\"/>"
                                 "<![CDATA[<raw&amp;>]]>text</ x:row ><c r=\"A1\" r=\"B1\"><unclosed";

// Flattens a token into one line, so that two token sequences can be compared as lists of strings
// and a mismatch can be read directly. A self-closing tag is marked with "/" after its name.
std::string tokenLine(const XmlToken &token)
{
    std::string line = token.kind == XmlToken::Kind::text  ? "text:" + token.text()
                       : token.kind == XmlToken::Kind::end ? "end:" + std::string(token.name)
                                                           : "start:" + std::string(token.name);
    if (token.kind == XmlToken::Kind::start) {
        line += token.selfClosing ? "/" : "";
        for (const auto &[name, value] : token.attributes) {
            // The value is looked up by name rather than taken from the pair, which shows what the
            // reader would get. For r="A1" r="B1" the line reads "r=B1 r=B1": the last one wins.
            line += " " + std::string(name) + "=" + token.attribute(name).value_or("?");
        }
    }
    return line;
}

std::vector<std::string> tokenLines(std::string_view xml)
{
    XmlTokenizer tokens(xml);
    XmlToken token;
    std::vector<std::string> lines;
    // The same token object is refilled on each turn, so its content is copied into a line before
    // the next call.
    while (tokens.next(token)) {
        lines.push_back(tokenLine(token));
    }
    return lines;
}

// Feeds the text in slices of pieceSize bytes, the last one possibly shorter. pieceSize must be at
// least 1, or the loop would not advance.
std::vector<std::string> tokenLinesInPieces(std::string_view xml, std::size_t pieceSize)
{
    std::vector<std::string> lines;
    // The callback writes into lines, which is declared first so that it outlives the tokenizer.
    XmlPieceTokenizer tokens([&lines](const XmlToken &token) { lines.push_back(tokenLine(token)); });
    for (std::size_t at = 0; at < xml.size(); at += pieceSize) {
        tokens.feed(xml.substr(at, pieceSize));
    }
    // Only this call says that no more text is coming. Until then an unfinished tag at the end
    // could still be completed by another piece.
    tokens.finish();
    return lines;
}

} // namespace

TEST(XlsxNumber, keepsTheStoredNumberAndResolvesExponents)
{
    struct Row
    {
        const char *stored;
        const char *expected;
    };
    // The stored digits are kept instead of passing through a double: "12.50" keeps its zero, and
    // only a bare ".0" as in "15.0" goes. Exponents are written out within bounds: 1E+20 becomes
    // plain digits while 1E+21 keeps its exponent, and 1.23456789E-5 is written out while 1E-7 is
    // not. Text that is no number, such as "abcE", comes back unchanged.
    const Row rows[] = {{"15.0", "15"},
                        {"12.50", "12.50"},
                        {"4.0E-2", "0.04"},
                        {"1.5E3", "1500"},
                        {"1E+21", "1e+21"},
                        {"1E+20", "100000000000000000000.0"},
                        {"1.5E-3", "0.0015"},
                        {"1E-7", "1e-7"},
                        {"2.5E+25", "2.5e+25"},
                        {" 45292 ", "45292"},
                        {"", ""},
                        {"abcE", "abcE"},
                        {"-3.25E1", "-32.5"},
                        {"1.23456789E-5", "0.0000123456789"}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.stored);
        EXPECT_EQ(xlsxNumberText(QString::fromUtf8(row.stored)), QString::fromUtf8(row.expected));
    }
}

TEST(XmlTokens, unescapesReferencesItKnowsAndKeepsTheRest)
{
    struct Row
    {
        const char *text;
        const char *expected;
    };
    // Anything not recognised stays as written: a code beyond the last Unicode character, a name
    // XML does not predefine, a capital X, a reference without digits or without its semicolon.
    const Row rows[] = {{"Caf&#233;", "Café"},
                        {"&#x1F600;", "😀"},
                        {"&#99999999;", "&#99999999;"},
                        {"&copy;", "&copy;"},
                        {"a &amp; b &lt;&gt;", "a & b <>"},
                        {"&#X41;", "&#X41;"},
                        {"&quot;&apos;", "\"'"},
                        {"&#;&", "&#;&"},
                        {"&#65", "&#65"}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(unescapeXml(row.text), std::string(row.expected));
    }
}

TEST(XmlTokens, toleratesMalformedMarkup)
{
    // The declaration and the comment give no token and prefixes are dropped. Text inside CDATA
    // keeps "&amp;" as it is, while the same reference in an attribute becomes "&". The tag cut
    // off at the end still counts as a start.
    const std::vector<std::string> expected = {
        "start:row/ r=2 a=1>2 b=&", "text:<raw&amp;>", "text:text", "end:row",
        "start:c r=B1 r=B1",        "start:unclosed"};
    EXPECT_EQ(tokenLines(malformedXml), expected);
}

TEST(XmlTokens, givesTheSameTokensWhateverPiecesTheTextArrivesIn)
{
    // Every kind of markup, and texts that end inside each one.
    const std::vector<std::string> texts = {malformedXml,
                                            "<row><c><v>1</v></c></row>trailing text",
                                            "<a>x</a><!-- never closed <b>",
                                            "<a/><![CDATA[never closed <b>",
                                            "<a/><![CDA",
                                            "<a b=\"quote never closed>text",
                                            "<a>Caf&#233; &amp; t&#xE9;</a><?pi never closed",
                                            "<!",
                                            "text only",
                                            ""};
    for (const std::string &text : texts) {
        SCOPED_TRACE(text);
        const std::vector<std::string> whole = tokenLines(text);
        // Size 1 puts a break between any two bytes, and the largest size hands over the text in
        // one piece, so each construct is split at many different places.
        for (std::size_t size = 1; size <= text.size(); ++size) {
            SCOPED_TRACE(size);
            EXPECT_EQ(tokenLinesInPieces(text, size), whole);
        }
    }
}

TEST(XlsxReader, readsCellsByTheirAddressAndType)
{
    // Row 1 jumps from A1 to D1, so two empty cells are filled in. Row 4 has cells without
    // addresses, which take the next columns, and the row without a number becomes row 5.
    const QByteArray sheet =
        R"(<row r="1"><c r="A1" t="s"><v>0</v></c><c r="D1" t="s"><v>1</v></c></row>)"
        R"(<row r="4"><c t="b"><v>1</v></c><c t="b"><v>0</v></c><c t="inlineStr"><is><t>en </t><t>línea</t></is></c></row>)"
        R"(<row><c r="A5" t="s"><v>3</v></c><c r="B5"><v>15.0</v></c><c r="C5" t="str"><v>=x</v></c><c r="D5" t="e"><v>#N/A</v></c></row>)"
        R"(<row r="7"><c r="B7" t="d"><v>45292</v></c></row><row r="8"/><row r="9"><c r="A9"><v> </v></c></row>)";
    // A text in several runs is joined into "rico" and the phonetic reading in rPh is left out.
    // The empty third entry still takes index 2, so index 3, used by cell A5, is past the table
    // and reads as empty.
    const QByteArray strings =
        R"(<si><t>Caf&#233;</t></si><si><r><t>ric</t></r><r><t>o</t></r><rPh><t>フリ</t></rPh></si><si/>)";
    const ImportRows expected = importRows({{"Café", "", "", "rico"},
                                            {},
                                            {},
                                            {"VERDADERO", "FALSO", "en línea"},
                                            {"", "15", "=x", "#N/A"},
                                            {},
                                            {"", "45292"}});
    EXPECT_EQ(readXlsx(xlsxWithSheet(sheet, strings)), expected);
}

TEST(XlsxReader, readsASheetThatInflatesInManyPieces)
{
    // Far longer than one inflated piece, so cells and references straddle the piece boundaries.
    QByteArray sheet;
    ImportRows expected;
    for (int row = 1; row <= 4000; ++row) {
        const QByteArray number = QByteArray::number(row);
        if (row == 2500) {
            // A row a new row interrupts stays empty.
            sheet += "<row><c><v>9</v></c>";
            // The interrupted row still uses up its number: row 2501 must land one place after
            // this empty one, not in it.
            expected.emplace_back();
            continue;
        }
        // Row 7, for example, is expected as "Café 7", "7.50" and "7". A reference or number split
        // between two pieces would show up as a wrong text in some row.
        sheet += "<row><c t=\"inlineStr\"><is><t>Caf&#233; " + number + "</t></is></c><c><v>" + number
                 + ".50</v></c><c><v>" + number + ".0</v></c></row>";
        expected.push_back({QString::fromUtf8("Café ") + QString::number(row), QString::number(row) + ".50",
                            QString::number(row)});
    }
    // The last row never closes: it is not part of the sheet.
    sheet += "<row><c><v>1</v></c>";
    EXPECT_EQ(readXlsx(xlsxWithSheet(sheet)), expected);
}

TEST(XlsxReader, readsTheSheetTheWorkbookNamesFirst)
{
    const QByteArray first = "<worksheet><sheetData><row><c t=\"inlineStr\"><is><t>primera</t></is></c></row>"
                             "</sheetData></worksheet>";
    const QByteArray other = "<worksheet><sheetData><row><c><v>2</v></c></row></sheetData></worksheet>";
    const ImportRows expected = importRows({{"primera"}});
    // Tabs reordered: the first tab is stored as sheet2.xml, and hidden tabs count.
    EXPECT_EQ(readXlsx(zipArchive(
                  {{"xl/workbook.xml", R"(<workbook><sheets><sheet name="B" state="hidden" x:id="rId9"/>)"
                                       R"(<sheet name="A" r:id="rId1"/></sheets></workbook>)"},
                   {"xl/_rels/workbook.xml.rels",
                    R"(<Relationships><Relationship Id="rId1" Target="worksheets/sheet1.xml"/>)"
                    R"(<Relationship Id="rId9" Target="/xl/worksheets/sheet2.xml"/></Relationships>)"},
                   {"xl/worksheets/sheet1.xml", other},
                   {"xl/worksheets/sheet2.xml", first}})),
              expected);
    // Without relationships, the first worksheet by name.
    EXPECT_EQ(
        readXlsx(zipArchive({{"xl/worksheets/sheet2.xml", other}, {"xl/worksheets/sheet10.xml", first}})),
        expected);
    EXPECT_EQ(xlsxError(zipArchive({{"xl/workbook.xml", "<workbook/>"}})),
              QString::fromUtf8("El Excel no trae ninguna hoja con datos."));
}

TEST(XlsxReader, refusesBrokenArchivesWithItsMessage)
{
    const QByteArray good = xlsxWithSheet("<row><c><v>1</v></c></row>");
    QByteArray badLocal = good;
    // Damages the signature of the first entry's own header and leaves the directory at the end
    // intact, so the fault appears only on going to the entry itself.
    badLocal[0] = 'X';
    struct Row
    {
        const char *name;
        QByteArray bytes;
        QString expected;
    };
    // An unsupported compression method refuses the archive even on a part the reader has no use
    // for. The end record is the last 22 bytes: one case overwrites it, and "cut short" keeps it
    // but removes most of what it refers to.
    const Row rows[] = {
        {"method 12", zipArchive({{"xl/worksheets/sheet1.xml", "<worksheet/>", 12}}), invalidXlsx},
        {"method 12 on a part never read",
         zipArchive({{"docProps/app.xml", "<Properties/>", 12}, {"xl/worksheets/sheet1.xml", "<row/>"}}),
         invalidXlsx},
        {"method 12 on a picture",
         zipArchive({{"xl/media/image1.png", "png", 12}, {"xl/worksheets/sheet1.xml", "<row/>"}}),
         invalidXlsx},
        {"too short", QByteArray("PK\x03\x04", 4), invalidXlsx},
        {"no end record", good.left(good.size() - 22) + QByteArray(22, 'x'), invalidXlsx},
        {"local header missing", badLocal, invalidXlsx},
        {"cut short", good.left(40) + good.right(22), invalidXlsx},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(xlsxError(row.bytes), row.expected);
    }
}

TEST(XlsxReader, inflatesOnlyThePartsItReads)
{
    // A large picture is never inflated; a large unread XML part is not either.
    const QByteArray bomb(qsizetype{70} * 1024 * 1024, 'a');
    const QByteArray archive = zipArchive({{"xl/media/image1.png", bomb},
                                           {"xl/styles.xml", bomb},
                                           {"xl/worksheets/sheet1.xml", "<row><c><v>7</v></c></row>"}});
    // A 61 MiB sheet is refused in the next test, so this 70 MiB content would stop the read if
    // either part were inflated.
    EXPECT_EQ(readXlsx(archive), importRows({{"7"}}));
}

TEST(XlsxReader, boundsWhatInflatesNotWhatIsDeclared)
{
    const QByteArray big(qsizetype{40} * 1024 * 1024, ' ');
    struct Row
    {
        const char *name;
        std::vector<ZipEntry> entries;
    };
    // The limit is 60 MiB, or 62,914,560 bytes. Two parts of 40 MiB each fit alone but reach 80
    // MiB together, so the count has to run across parts. The last entry holds only "<row/>" but
    // declares one byte more than the limit, and that is enough to refuse it.
    const Row rows[] = {
        {"one part past the bound",
         {{"xl/worksheets/sheet1.xml", QByteArray(qsizetype{61} * 1024 * 1024, ' '), 8, 0}}},
        {"parts together past the bound",
         {{"xl/sharedStrings.xml", big, 8, 0}, {"xl/worksheets/sheet1.xml", big, 8, 0}}},
        {"declared past the bound", {{"xl/worksheets/sheet1.xml", "<row/>", 8, 62914561}}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(xlsxError(zipArchive(row.entries)), tooLarge);
    }
}

TEST(XlsxReader, ignoresCellsPastTheSheetAndBoundsPadding)
{
    // Six column letters and a row number of two thousand million must be dropped without wrapping
    // round into a valid position.
    const QByteArray far = R"(<row r="1"><c r="A1"><v>1</v></c><c r="XFDXFD1"><v>2</v></c></row>)"
                           R"(<row r="2000000000"><c r="A1"><v>3</v></c></row>)";
    EXPECT_EQ(readXlsx(xlsxWithSheet(far)), importRows({{"1"}}));
    // The last column is XFD and the last row 1,048,576: one step further is outside the sheet.
    const QByteArray justPast = R"(<row r="1"><c r="A1"><v>1</v></c><c r="XFE1"><v>2</v></c></row>)"
                                R"(<row r="1048577"><c r="A1048577"><v>3</v></c></row>)";
    EXPECT_EQ(readXlsx(xlsxWithSheet(justPast)), importRows({{"1"}}));
    const ImportRows lastColumn = readXlsx(xlsxWithSheet(R"(<row r="2"><c r="XFD2"><v>4</v></c></row>)"));
    // These sizes are asserted because the lines after them index into the table. Row 1 is not in
    // the sheet, yet it takes a place so that row 2 stays second.
    ASSERT_EQ(lastColumn.size(), 2U);
    // XFD counts as 24 x 676 + 6 x 26 + 4 = 16,384 columns, so the value is in the last cell of a
    // full row.
    ASSERT_EQ(lastColumn[1].size(), 16384U);
    EXPECT_EQ(lastColumn[1].back(), QStringLiteral("4"));
    // Each row reaches the last column: the padding alone would be billions of cells.
    QByteArray wide;
    // 400 rows of 16,384 cells make 6,553,600, more than three times the two million cells a table
    // may hold.
    for (int row = 1; row <= 400; ++row) {
        wide += "<row><c r=\"XFD" + QByteArray::number(row) + "\"><v>1</v></c></row>";
    }
    EXPECT_EQ(xlsxError(xlsxWithSheet(wide)), tooLarge);
}

TEST(XlsxReader, readsRowNumbersAtTheIntegerExtremesWithoutOverflow)
{
    // A row far past the end, a row after it without a number, and numbers beyond 64 bits: the
    // far rows are ignored, and so are the negative ones, as a row numbered 0 is.
    const QByteArray sheet =
        R"(<row r="9223372036854775807"><c><v>1</v></c></row><row><c><v>2</v></c></row>)"
        R"(<row r="99999999999999999999999"><c><v>5</v></c></row><row><c><v>6</v></c></row>)"
        R"(<row r="-9223372036854775808"><c><v>3</v></c></row>)"
        R"(<row r="-99999999999999999999999"><c><v>7</v></c></row><row r="1"><c><v>4</v></c></row>)";
    // The row numbered 1 comes last and is still read: a row outside the sheet is skipped on its
    // own and does not end the reading.
    EXPECT_EQ(readXlsx(xlsxWithSheet(sheet)), importRows({{"4"}}));
}

TEST(XlsxReader, cutsACellTextAtTheSpreadsheetLimit)
{
    const QByteArray longText(40000, 'x');
    // Each emoji takes four bytes in UTF-8 and two units in UTF-16, so 20,000 of them are 40,000
    // units, past the limit of 32,767.
    const QByteArray emoji = QByteArray("\xF0\x9F\x98\x80").repeated(20000);
    // The same long text comes in by each route a cell can take: formula text, shared string,
    // inline string and untyped value. The limit has to hold on all of them; column 3 holds the
    // emoji.
    const QByteArray sheet = "<row><c t=\"str\"><v>" + longText
                             + "</v></c><c t=\"s\"><v>0</v></c>"
                               "<c t=\"inlineStr\"><is><t>"
                             + longText
                             + "</t></is></c><c t=\"s\"><v>1</v></c>"
                               "<c><v>"
                             + longText + "</v></c></row>";
    const ImportRows rows =
        readXlsx(xlsxWithSheet(sheet, "<si><t>" + longText + "</t></si><si><t>" + emoji + "</t></si>"));
    ASSERT_EQ(rows.size(), 1U);
    ASSERT_EQ(rows[0].size(), 5U);
    for (const int column : {0, 1, 2, 4}) {
        SCOPED_TRACE(column);
        EXPECT_EQ(rows[0][static_cast<std::size_t>(column)], QString(32767, u'x'));
    }
    // A character of two UTF-16 units is never cut in half.
    EXPECT_EQ(rows[0][3], QString::fromUtf8(emoji.left(4 * 16383)));
}

TEST(XlsxReader, refusesFloodsOfSharedStringsAndAttributes)
{
    // A shared text costs four cells of the two million a table may hold; nested ones count the
    // same, and so do closings without an opening.
    const QByteArray emptyStrings = QByteArray("<si/>").repeated(2000001);
    const QByteArray nested = QByteArray("<si>").repeated(2000001) + QByteArray("</si>").repeated(2000001);
    const QByteArray usesOne = R"(<row><c t="s"><v>0</v></c></row>)";
    EXPECT_EQ(xlsxError(xlsxWithSheet(usesOne, emptyStrings)), tooLarge);
    EXPECT_EQ(xlsxError(xlsxWithSheet(usesOne, nested)), tooLarge);
    // 500,001 closings at four cells each are 2,000,004, just over the limit.
    EXPECT_EQ(xlsxError(xlsxWithSheet(usesOne, QByteArray("</si>").repeated(500001))), tooLarge);
    // 400,000 texts cost 1,600,000 cells and still fit, which keeps the charge from refusing a
    // large but ordinary table.
    EXPECT_EQ(readXlsx(xlsxWithSheet(usesOne, QByteArray("<si><t>a</t></si>").repeated(400000))),
              importRows({{"a"}}));
    // Their characters count too: a thousand shared texts of 32,767 characters are 2,051,000 cells.
    const QByteArray longString = "<si><t>" + QByteArray(32767, 'x') + "</t></si>";
    EXPECT_EQ(xlsxError(xlsxWithSheet(usesOne, longString.repeated(1000))), tooLarge);
    // Ten such texts come to 20,510 cells, so the length of a text alone is no reason to refuse
    // it.
    EXPECT_EQ(readXlsx(xlsxWithSheet(usesOne, longString.repeated(10))).at(0).at(0).size(), 32767);
    // No real part writes more than a handful of attributes on one tag.
    EXPECT_EQ(xlsxError(xlsxWithSheet("<row><c " + QByteArray("a=''").repeated(300) + "><v>1</v></c></row>")),
              invalidXlsx);
    EXPECT_EQ(readXlsx(xlsxWithSheet("<row><c " + QByteArray("a=''").repeated(20) + "><v>1</v></c></row>")),
              importRows({{"1"}}));
}

TEST(XlsxReader, refusesAWorkbookWhoseSheetLeadsBackToItsOwnParts)
{
    // Builds archives that differ only in where the sheet's relationship points, so the outcome
    // depends on the target alone.
    const auto pointingAt = [](const char *target) {
        return zipArchive(
            {{"xl/workbook.xml", R"(<workbook><sheets><sheet name="A" r:id="rId1"/></sheets></workbook>)"},
             {"xl/_rels/workbook.xml.rels", QByteArray(R"(<Relationships><Relationship Id="rId1" Target=")")
                                                + target + R"("/></Relationships>)"},
             {"xl/sharedStrings.xml", "<sst/>"},
             {"xl/worksheets/sheet1.xml", "<row><c><v>1</v></c></row>"}});
    };
    // These targets are the parts the reader uses to find the sheet and its texts; none of them
    // may serve as the sheet. Relative and absolute forms must be resolved before comparing, as
    // both "workbook.xml" and "/xl/workbook.xml" name the same part.
    for (const char *target :
         {"_rels/workbook.xml.rels", "workbook.xml", "/xl/workbook.xml", "sharedStrings.xml"}) {
        SCOPED_TRACE(target);
        EXPECT_EQ(xlsxError(pointingAt(target)), invalidXlsx);
    }
    // The same archive with a proper target is read, which shows that the refusals come from the
    // target and not from the rest of it.
    EXPECT_EQ(readXlsx(pointingAt("worksheets/sheet1.xml")), importRows({{"1"}}));
}

TEST(XlsxReader, namesTheFormatsItReadsWhenGivenAnOpenDocumentSheet)
{
    // An OpenDocument file is also a ZIP archive, so it opens without trouble and has to be told
    // apart by its parts. It gets advice on how to save the file again instead of the general
    // message for an invalid one.
    const QByteArray ods = zipArchive({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet", 0},
                                       {"content.xml", "<office:document-content/>"},
                                       {"META-INF/manifest.xml", "<manifest:manifest/>"}});
    EXPECT_EQ(xlsxError(ods),
              QString::fromUtf8("El archivo es de LibreOffice u OpenOffice (.ods) y no se puede "
                                "importar así. Guárdalo como Excel (.xlsx o .xls) o como CSV y "
                                "vuelve a escogerlo."));
}
