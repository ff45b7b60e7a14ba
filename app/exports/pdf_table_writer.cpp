/*
 * Bundles a document, its branding, the labels and the clock's local time into one PdfReport and
 * passes it to renderPdfReport for the layout. autoFlex uses none of the writer's state.
 */
#include "exports/pdf_table_writer.h"

#include "domain/base/clock.h"
#include "exports/export_labels.h"
#include "exports/export_text.h"
#include "exports/pdf_layout.h"

#include <QBuffer>
#include <QImage>

#include <algorithm>

namespace {

constexpr std::size_t flexSampleRows = 200;

} // namespace

PdfTableWriter::PdfTableWriter(const ExportLabels &labels, const Clock &clock)
    : _labels(labels)
    , _clock(clock)
{
}

QByteArray PdfTableWriter::encodeDocument(const ExportDocument &document,
                                          const ExportBranding &branding) const
{
    // The report refers to the arguments and to the writer's labels, so it must not outlive this
    // call.
    PdfReport report{document, branding, _labels, _clock.now().toDateTime().toLocalTime(), QImage()};
    if (branding.logoPng) {
        // An unreadable picture leaves the logo out; it never fails the export.
        report.logo = QImage::fromData(*branding.logoPng);
    }
    return renderPdfReport(report);
}

// A header of 3 characters over cells of 2 gives 4; a sampled cell of 55 gives 40, and a longer
// text in row 201 changes nothing.
int autoFlex(const ExportTable &table, std::size_t column)
{
    const ExportColumn &kind = table.columns()[column];
    qsizetype longest = kind.header.size();
    const std::size_t sampled = std::min(table.rows().size(), flexSampleRows);
    for (std::size_t row = 0; row < sampled; ++row) {
        longest = std::max(longest, formatCell(kind, table.rows()[row][column]).size());
    }
    return static_cast<int>(std::clamp<qsizetype>(longest, 4, 40));
}
