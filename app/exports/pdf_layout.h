#pragma once

#include "exports/export_document.h"

#include <QByteArray>
#include <QDateTime>
#include <QImage>

class ExportLabels;

// Everything one PDF report is drawn from.
struct PdfReport
{
    const ExportDocument &document;
    const ExportBranding &branding;
    const ExportLabels &labels;
    QDateTime generatedAt; // local time
    QImage logo;           // null: no logo
};

// Lays the report out on pages and writes it as PDF bytes.
QByteArray renderPdfReport(const PdfReport &report);
