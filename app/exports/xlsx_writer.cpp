/*
 * Packs an export's tables into one workbook held in memory. The package-wide parts go in first;
 * then each table gets a heading, is turned into sheet XML by xlsxSheet, and leaves its sheet name
 * and filter range in two lists. The workbook part comes after the loop because it needs both
 * lists complete. The logo is measured once up front, and that one result decides whether the logo
 * parts are written.
 */
#include "exports/xlsx_writer.h"

#include "domain/base/clock.h"
#include "exports/export_labels.h"
#include "exports/export_text.h"
#include "exports/xlsx_parts.h"
#include "exports/xlsx_sheet.h"
#include "exports/xlsx_xml.h"
#include "exports/zip_package.h"

#include <QTimeZone>

#include <algorithm>
#include <cmath>

namespace {

// An inch is 914400 EMU, so at 96 pixels per inch one pixel is 9525.
constexpr qint64 emuPerPixel = 9525;
constexpr int logoHeightPixels = 72;

// The logo's width at 72 pixels high, kept between 1 and 400 pixels.
qint64 logoWidthEmu(const QSize &size)
{
    // The height must not be zero, which pngSize guarantees. A 200 × 100 logo becomes 144 pixels
    // wide, 1371600 EMU; a 1000 × 100 one would reach 720 and stops at 400.
    const double scaled = std::round(static_cast<double>(size.width()) * logoHeightPixels / size.height());
    return static_cast<qint64>(std::clamp(scaled, 1.0, 400.0)) * emuPerPixel;
}

} // namespace

XlsxWriter::XlsxWriter(const ExportLabels &labels, const Clock &clock)
    : _labels(labels)
    , _clock(clock)
{
}

QByteArray XlsxWriter::encodeDocument(const ExportDocument &document, const ExportBranding &branding) const
{
    // Read once, so the UTC stamp in the properties and the local time in the headings name the
    // same instant.
    const QDateTime moment = _clock.now().toDateTime();
    const QDateTime local = moment.toLocalTime();
    // A logo that pngSize rejects counts as no logo from here on, in the content types as well as
    // in the sheets.
    const std::optional<QSize> logo = branding.logoPng ? pngSize(*branding.logoPng) : std::nullopt;
    const auto tables = static_cast<int>(document.tables().size());

    ZipPackage package;
    package.add(QStringLiteral("[Content_Types].xml"),
                XlsxParts::contentTypes(tables, logo.has_value()).toUtf8());
    package.add(QStringLiteral("_rels/.rels"), XlsxParts::packageRelationships().toUtf8());
    package.add(QStringLiteral("docProps/core.xml"),
                XlsxParts::coreProperties(document.title(), branding.businessName,
                                          moment.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss'Z'")))
                    .toUtf8());
    package.add(QStringLiteral("xl/_rels/workbook.xml.rels"),
                XlsxParts::workbookRelationships(tables).toUtf8());
    package.add(QStringLiteral("xl/styles.xml"), XlsxParts::styles().toUtf8());

    SheetNames names;
    QStringList sheetNames;
    QStringList filterRanges;
    for (int index = 0; index < tables; ++index) {
        const ExportTable &table = document.tables()[static_cast<std::size_t>(index)];
        const int sheet = index + 1;
        XlsxSheetHeading heading;
        heading.withLogo = logo.has_value();
        heading.businessName = branding.businessName;
        heading.headerLines = branding.headerLines;
        heading.title =
            tables == 1 ? table.title() : document.title() + QStringLiteral(" · ") + table.title();
        heading.subtitle = table.subtitle().value_or(document.subtitle().value_or(QString()));
        heading.generatedLine = _labels.generatedAt(formatDateTime(local));
        const XlsxSheet built = xlsxSheet(table, heading);
        // The bare table title names the sheet, and the 1-based number stands in when nothing
        // usable is left of it. Both lists grow together, so an index means the same sheet in
        // each.
        sheetNames.append(names.take(table.title(), sheet));
        filterRanges.append(built.absoluteFilterRange);
        package.add(QStringLiteral("xl/worksheets/sheet%1.xml").arg(sheet), built.xml.toUtf8());
        if (logo) {
            package.add(QStringLiteral("xl/worksheets/_rels/sheet%1.xml.rels").arg(sheet),
                        XlsxParts::sheetRelationships(sheet).toUtf8());
            package.add(QStringLiteral("xl/drawings/drawing%1.xml").arg(sheet),
                        XlsxParts::drawing(logoWidthEmu(*logo), logoHeightPixels * emuPerPixel).toUtf8());
            package.add(QStringLiteral("xl/drawings/_rels/drawing%1.xml.rels").arg(sheet),
                        XlsxParts::drawingRelationships().toUtf8());
        }
    }
    package.add(QStringLiteral("xl/workbook.xml"), XlsxParts::workbook(sheetNames, filterRanges).toUtf8());
    // The image is stored once, however many sheets there are. A measured size implies that
    // logoPng holds a value.
    if (logo) {
        package.add(QStringLiteral("xl/media/image1.png"), *branding.logoPng);
    }
    return package.bytes();
}
