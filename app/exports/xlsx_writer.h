#pragma once

#include "exports/export_document.h"

#include <QByteArray>

class Clock;
class ExportLabels;

// Writes an export as an Office Open XML workbook: one worksheet per table with the business's
// name and logo on top, a frozen heading row with a filter, typed cells and a bold totals row.
class XlsxWriter final
{
public:
    // The labels and the clock outlive the writer.
    XlsxWriter(const ExportLabels &labels, const Clock &clock);

    // Throws ArgumentError for a cell its column cannot take.
    QByteArray encodeDocument(const ExportDocument &document, const ExportBranding &branding) const;

private:
    const ExportLabels &_labels;
    const Clock &_clock;
};
