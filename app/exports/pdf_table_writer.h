#pragma once

#include "exports/export_document.h"

#include <QByteArray>

class Clock;
class ExportLabels;

// Writes an export as a paginated PDF report on US Letter paper: the business on the first page,
// a running header after it, one section per table with its heading row repeated on every page it
// continues on, and "Lumaro · Página n de N" at the foot of every page.
class PdfTableWriter final
{
public:
    // The labels and the clock outlive the writer.
    PdfTableWriter(const ExportLabels &labels, const Clock &clock);

    // A logo that cannot be decoded is left out, never an error. Throws ArgumentError for a cell
    // its column cannot take.
    QByteArray encodeDocument(const ExportDocument &document, const ExportBranding &branding) const;

private:
    const ExportLabels &_labels;
    const Clock &_clock;
};

// The share of the text width a column gets: its longest text among the header and the first 200
// rows, kept between 4 and 40.
int autoFlex(const ExportTable &table, std::size_t column);
