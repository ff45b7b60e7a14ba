/*
 * Builds the XML of the workbook package's parts other than the worksheets, as strings made from
 * the arguments and a few constants. The parts point at one another by id, path and position, so
 * the functions have to agree: sheets are numbered from 1 in contentTypes, workbookRelationships
 * and workbook, and sheetRelationships uses the same number for a sheet's drawing. The stylesheet
 * is also read by position, since a worksheet cell names its format by its place in the list.
 */
#include "exports/xlsx_parts.h"

#include "exports/xlsx_xml.h"

namespace {

const QString declaration = QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)");
// Serves both as the namespace of the Relationships element and as the stem of the core properties
// type.
const QString relationshipsNs =
    QStringLiteral("http://schemas.openxmlformats.org/package/2006/relationships");
// The stem of the office relationship types, and also the namespace bound to the r prefix in
// workbook() and drawing().
const QString officeRelationships =
    QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");
const QString mainNs = QStringLiteral("http://schemas.openxmlformats.org/spreadsheetml/2006/main");

// Nothing is escaped here, so the arguments must already be fit for an XML attribute; the callers
// pass only fixed text and numbers.
QString relationship(const QString &id, const QString &type, const QString &target)
{
    return QStringLiteral(R"(<Relationship Id="%1" Type="%2" Target="%3"/>)").arg(id, type, target);
}

QString relationships(const QString &body)
{
    return declaration + QStringLiteral(R"(<Relationships xmlns="%1">)").arg(relationshipsNs) + body
           + QStringLiteral("</Relationships>");
}

QString override(const QString &part, const QString &type)
{
    return QStringLiteral(R"(<Override PartName="%1" ContentType="%2"/>)").arg(part, type);
}

// A font is known by its position, counted from 0, which is the fontId in stylesheetCellFormats.
// Adding one means raising the count attribute too, and inserting one before the end would change
// the look of existing formats.
QString stylesheetFonts()
{
    struct Font
    {
        bool bold;
        int size;
        const char *colour;
    };
    const Font fonts[] = {{false, 11, nullptr},    {true, 14, "FF13275A"}, {true, 12, "FF13275A"},
                          {false, 10, "FF5B6B8C"}, {true, 11, "FFFFFFFF"}, {true, 11, nullptr}};
    QString xml = QStringLiteral(R"(<fonts count="6">)");
    for (const Font &font : fonts) {
        xml += QStringLiteral("<font>");
        if (font.bold) {
            xml += QStringLiteral("<b/>");
        }
        xml += QStringLiteral(R"(<sz val="%1"/>)").arg(font.size);
        if (font.colour != nullptr) {
            xml += QStringLiteral(R"(<color rgb="%1"/>)").arg(QLatin1String(font.colour));
        }
        xml += QStringLiteral(R"(<name val="Calibri"/></font>)");
    }
    return xml + QStringLiteral("</fonts>");
}

QString stylesheetCellFormats()
{
    struct Format
    {
        int numFmt, font, fill, border;
    };
    const Format formats[] = {{0, 0, 0, 0},   {0, 1, 0, 0},   {0, 2, 0, 0},   {0, 3, 0, 0},   {0, 4, 2, 0},
                              {164, 0, 0, 0}, {0, 0, 0, 0},   {3, 0, 0, 0},   {165, 0, 0, 0}, {166, 0, 0, 0},
                              {167, 0, 0, 0}, {0, 5, 0, 1},   {164, 5, 0, 1}, {0, 5, 0, 1},   {3, 5, 0, 1},
                              {167, 5, 0, 1}, {168, 0, 0, 0}, {168, 5, 0, 1}};
    QString xml = QStringLiteral(R"(<cellXfs count="18">)");
    for (const Format &format : formats) {
        xml += QStringLiteral(R"(<xf numFmtId="%1" fontId="%2" fillId="%3" borderId="%4" xfId="0")")
                   .arg(format.numFmt)
                   .arg(format.font)
                   .arg(format.fill)
                   .arg(format.border);
        // Index 0 is the default in each list, so only other values need a flag that tells the
        // reader to apply them.
        if (format.font != 0) {
            xml += QStringLiteral(R"( applyFont="1")");
        }
        if (format.fill != 0) {
            xml += QStringLiteral(R"( applyFill="1")");
        }
        if (format.border != 0) {
            xml += QStringLiteral(R"( applyBorder="1")");
        }
        if (format.numFmt != 0) {
            xml += QStringLiteral(R"( applyNumberFormat="1")");
        }
        xml += QStringLiteral("/>");
    }
    return xml + QStringLiteral("</cellXfs>");
}

} // namespace

namespace XlsxParts {

// A Default entry types parts by file extension and an Override by full path, which wins over the
// plain XML type. With a logo, each sheet also has a drawing of the same number: 2 sheets list
// drawing1.xml and drawing2.xml, while the picture itself is covered by the png entry.
QString contentTypes(int sheets, bool withLogo)
{
    QString xml =
        declaration
        + QStringLiteral(R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)")
        + QStringLiteral(
            R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)")
        + QStringLiteral(R"(<Default Extension="xml" ContentType="application/xml"/>)");
    if (withLogo) {
        xml += QStringLiteral(R"(<Default Extension="png" ContentType="image/png"/>)");
    }
    xml +=
        override(QStringLiteral("/xl/workbook.xml"),
                 QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"))
        + override(QStringLiteral("/xl/styles.xml"),
                   QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"))
        + override(QStringLiteral("/docProps/core.xml"),
                   QStringLiteral("application/vnd.openxmlformats-package.core-properties+xml"));
    for (int sheet = 1; sheet <= sheets; ++sheet) {
        xml += override(
            QStringLiteral("/xl/worksheets/sheet%1.xml").arg(sheet),
            QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"));
        if (withLogo) {
            xml += override(QStringLiteral("/xl/drawings/drawing%1.xml").arg(sheet),
                            QStringLiteral("application/vnd.openxmlformats-officedocument.drawing+xml"));
        }
    }
    return xml + QStringLiteral("</Types>");
}

// Readers start from these entries to find the workbook, so the targets are relative to the
// package root.
QString packageRelationships()
{
    return relationships(
        relationship(QStringLiteral("rId1"), officeRelationships + QStringLiteral("/officeDocument"),
                     QStringLiteral("xl/workbook.xml"))
        + relationship(QStringLiteral("rId2"), relationshipsNs + QStringLiteral("/metadata/core-properties"),
                       QStringLiteral("docProps/core.xml")));
}

// Title and creator are free text and get escaped; `createdUtc` goes in as given. One arg() value
// fills both %1 places, so the created and modified times are equal.
QString coreProperties(const QString &title, const QString &creator, const QString &createdUtc)
{
    return declaration
           + QStringLiteral(
               R"(<cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" )"
               R"(xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:dcterms="http://purl.org/dc/terms/" )"
               R"(xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">)")
           + QStringLiteral("<dc:title>%1</dc:title><dc:creator>%2</dc:creator>")
                 .arg(xmlEscaped(title), xmlEscaped(creator))
           + QStringLiteral("<cp:lastModifiedBy>Lumaro</cp:lastModifiedBy>")
           + QStringLiteral(R"(<dcterms:created xsi:type="dcterms:W3CDTF">%1</dcterms:created>)"
                            R"(<dcterms:modified xsi:type="dcterms:W3CDTF">%1</dcterms:modified>)")
                 .arg(createdUtc)
           + QStringLiteral("</cp:coreProperties>");
}

// Sheet n gets the id rId n, which workbook() writes for it, and the styles take the next number:
// 3 sheets use rId1 to rId3 and the styles rId4. `sheets` must therefore equal the number of names
// given to workbook().
QString workbookRelationships(int sheets)
{
    QString body;
    for (int sheet = 1; sheet <= sheets; ++sheet) {
        body += relationship(QStringLiteral("rId%1").arg(sheet),
                             officeRelationships + QStringLiteral("/worksheet"),
                             QStringLiteral("worksheets/sheet%1.xml").arg(sheet));
    }
    body += relationship(QStringLiteral("rId%1").arg(sheets + 1),
                         officeRelationships + QStringLiteral("/styles"), QStringLiteral("styles.xml"));
    return relationships(body);
}

QString styles()
{
    // Spreadsheet programs reserve the first two fills, none and gray125, so the heading's solid
    // colour has to come third, as fillId 2.
    return declaration + QStringLiteral(R"(<styleSheet xmlns="%1">)").arg(mainNs)
           + QStringLiteral(
               R"(<numFmts count="5">)"
               R"(<numFmt numFmtId="164" formatCode="&quot;$&quot;#,##0.00;-&quot;$&quot;#,##0.00"/>)"
               R"(<numFmt numFmtId="165" formatCode="dd/mm/yyyy hh:mm"/>)"
               R"(<numFmt numFmtId="166" formatCode="dd/mm/yyyy"/>)"
               R"(<numFmt numFmtId="167" formatCode="0.0%"/>)"
               R"(<numFmt numFmtId="168" formatCode="0.0&quot; %&quot;"/>)"
               "</numFmts>")
           + stylesheetFonts()
           + QStringLiteral(
               R"(<fills count="3"><fill><patternFill patternType="none"/></fill>)"
               R"(<fill><patternFill patternType="gray125"/></fill>)"
               R"(<fill><patternFill patternType="solid"><fgColor rgb="FF13275A"/><bgColor indexed="64"/></patternFill></fill></fills>)"
               R"(<borders count="2"><border><left/><right/><top/><bottom/><diagonal/></border>)"
               R"(<border><left/><right/><top style="thin"><color rgb="FF13275A"/></top><bottom/><diagonal/></border></borders>)"
               R"(<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>)")
           + stylesheetCellFormats()
           + QStringLiteral(
               R"(<cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles>)"
               "</styleSheet>");
}

// `filterRanges` needs an entry for each sheet name, in the same order, because one index reads
// both lists. Sheet and relationship ids count from 1, but localSheetId counts from 0.
QString workbook(const QStringList &sheetNames, const QStringList &filterRanges)
{
    QString sheets;
    QString names;
    for (qsizetype index = 0; index < sheetNames.size(); ++index) {
        const QString &name = sheetNames.at(index);
        sheets += QStringLiteral(R"(<sheet name="%1" sheetId="%2" r:id="rId%2"/>)")
                      .arg(xmlEscaped(name))
                      .arg(index + 1);
        // A quote inside a quoted sheet name is doubled: Bob's with $A$7:$C$9 becomes
        // 'Bob''s'!$A$7:$C$9. XML escaping comes afterwards and covers the whole reference.
        QString quoted = name;
        quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
        // Excel keeps this hidden name beside a sheet's autoFilter, so the range has to match the
        // one in the worksheet.
        names +=
            QStringLiteral(
                R"(<definedName name="_xlnm._FilterDatabase" localSheetId="%1" hidden="1">%2</definedName>)")
                .arg(index)
                .arg(xmlEscaped(QLatin1Char('\'') + quoted + QStringLiteral("'!") + filterRanges.at(index)));
    }
    return declaration
           + QStringLiteral(R"(<workbook xmlns="%1" xmlns:r="%2">)").arg(mainNs, officeRelationships)
           + QStringLiteral("<sheets>") + sheets + QStringLiteral("</sheets><definedNames>") + names
           + QStringLiteral("</definedNames></workbook>");
}

// The worksheet's drawing element asks for rId1. The target is relative to the worksheets folder,
// hence the step up.
QString sheetRelationships(int sheet)
{
    return relationships(relationship(QStringLiteral("rId1"),
                                      officeRelationships + QStringLiteral("/drawing"),
                                      QStringLiteral("../drawings/drawing%1.xml").arg(sheet)));
}

// Sizes are in EMU, 914400 to the inch, so 1828800 by 914400 draws a picture of 2 by 1 inches.
// Only its top left corner is tied to cell A1, so resizing rows or columns does not stretch it.
QString drawing(qint64 widthEmu, qint64 heightEmu)
{
    // The anchor and the shape both state the size; one string keeps them equal.
    const QString size = QStringLiteral(R"(cx="%1" cy="%2")").arg(widthEmu).arg(heightEmu);
    return declaration
           + QStringLiteral(
                 R"(<xdr:wsDr xmlns:xdr="http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing" )"
                 R"(xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" xmlns:r="%1">)")
                 .arg(officeRelationships)
           + QStringLiteral("<xdr:oneCellAnchor><xdr:from><xdr:col>0</xdr:col><xdr:colOff>0</xdr:colOff>"
                            "<xdr:row>0</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:from>")
           + QStringLiteral("<xdr:ext %1/>").arg(size)
           + QStringLiteral(
                 R"(<xdr:pic><xdr:nvPicPr><xdr:cNvPr id="2" name="Logotipo"/><xdr:cNvPicPr><a:picLocks noChangeAspect="1"/></xdr:cNvPicPr></xdr:nvPicPr>)"
                 R"(<xdr:blipFill><a:blip r:embed="rId1"/><a:stretch><a:fillRect/></a:stretch></xdr:blipFill>)"
                 R"(<xdr:spPr><a:xfrm><a:off x="0" y="0"/><a:ext %1/></a:xfrm><a:prstGeom prst="rect"><a:avLst/></a:prstGeom></xdr:spPr></xdr:pic>)"
                 "<xdr:clientData/></xdr:oneCellAnchor></xdr:wsDr>")
                 .arg(size);
}

// The id matches the r:embed in drawing(). The target has no sheet number, so all drawings share
// one picture.
QString drawingRelationships()
{
    return relationships(relationship(QStringLiteral("rId1"), officeRelationships + QStringLiteral("/image"),
                                      QStringLiteral("../media/image1.png")));
}

} // namespace XlsxParts
