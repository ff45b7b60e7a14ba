// Exporting a large table: 50,000 rows of six typed columns to a workbook and to a PDF.
#include "domain/base/clock.h"
#include "exports/export_labels.h"
#include "exports/pdf_table_writer.h"
#include "exports/xlsx_writer.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

namespace {

// Every value derives from the row number, so both benchmarks encode the same table on each run.
// Row 49,999 gets an amount of 1000 + 4999 = 5999, a quantity of 6.5, since 49,999 % 7 is 5, and a
// time 49,999 minutes after the start. The cells of a row must stay in the order of the columns
// declared below.
ExportDocument largeDocument(int rows)
{
    std::vector<ExportRow> data;
    data.reserve(static_cast<std::size_t>(rows));
    const QDateTime start(QDate(2025, 3, 1), QTime(9, 0));
    for (int row = 0; row < rows; ++row) {
        data.push_back({QStringLiteral("Producto de prueba número %1").arg(row), qint64{1000 + row % 5000},
                        1.5 + row % 7, qint64{row}, start.addSecs(qint64{row} * 60), 0.16});
    }
    return ExportDocument::single(ExportTable(QStringLiteral("Ventas"),
                                              {{QStringLiteral("Descripción"), ExportColumnKind::text},
                                               {QStringLiteral("Importe"), ExportColumnKind::money},
                                               {QStringLiteral("Cantidad"), ExportColumnKind::quantity},
                                               {QStringLiteral("Folio"), ExportColumnKind::integer},
                                               {QStringLiteral("Fecha"), ExportColumnKind::dateTime},
                                               {QStringLiteral("Margen"), ExportColumnKind::percent}},
                                              std::move(data)));
}

void xlsxOf50000Rows(benchmark::State &state)
{
    // Built before the loop, so the time reported is that of encoding alone.
    const ExportDocument document = largeDocument(50000);
    SystemClock clock;
    const XlsxWriter writer(ExportLabels::spanish(), clock);
    for (auto _ : state) {
        benchmark::DoNotOptimize(writer.encodeDocument(document, {}));
    }
}
// The fixed count replaces the library's own choice of iterations; the time shown is the mean of
// the three.
BENCHMARK(xlsxOf50000Rows)->Unit(benchmark::kMillisecond)->Iterations(3);

void pdfOf50000Rows(benchmark::State &state)
{
    const ExportDocument document = largeDocument(50000);
    SystemClock clock;
    const PdfTableWriter writer(ExportLabels::spanish(), clock);
    for (auto _ : state) {
        benchmark::DoNotOptimize(writer.encodeDocument(document, {}));
    }
}
BENCHMARK(pdfOf50000Rows)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char **argv)
{
    // Fonts need a GUI application; no window is shown.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The platform variable is read while this is constructed, so it must be set first. Qt also
    // takes its own options out of argv here, leaving the rest to the benchmark library.
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
