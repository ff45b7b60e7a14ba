// Reading the largest import files the register accepts: 5 MiB of CSV, an XLSX whose sheet
// inflates to about 60 MiB, and 5 MiB of XLS; and a crafted XLSX that opens its widest row again
// and again.

#include "data/catalog_import/import_file.h"
#include "register_core/data/catalog_import/crafted_files.h"

#include <benchmark/benchmark.h>

namespace {

QByteArray largestCsv()
{
    QByteArray text = "Código,Descripción,Costo,Precio,Existencia\n";
    for (int row = 0; text.size() < maxImportFileBytes - 200; ++row) {
        text += "75010" + QByteArray::number(10000000 + row) + ",\"Producto número " + QByteArray::number(row)
                + ", pieza\"," + QByteArray::number(row % 997) + ".50," + QByteArray::number(row % 1999)
                + ".99," + QByteArray::number(row % 50) + "\n";
    }
    return text;
}

QByteArray largeXlsx()
{
    QByteArray strings;
    for (int index = 0; index < 5000; ++index) {
        strings += "<si><t>Producto n&#250;mero " + QByteArray::number(index) + "</t></si>";
    }
    QByteArray sheet;
    constexpr qsizetype sheetBytes = 58LL * 1024 * 1024;
    for (int row = 1; sheet.size() < sheetBytes; ++row) {
        const QByteArray number = QByteArray::number(row);
        // Cells without an address fill the next columns, as some exporters write them.
        sheet += "<row r=\"" + number + "\" spans=\"1:6\"><c t=\"s\"><v>" + QByteArray::number(row % 5000)
                 + "</v></c><c s=\"1\"><v>" + QByteArray::number(row % 400) + ".25</v></c><c s=\"1\"><v>"
                 + QByteArray::number(row % 313) + ".5</v></c><c><v>" + QByteArray::number(row % 41)
                 + "</v></c><c t=\"inlineStr\"><is><t>Pieza de repuesto para bomba de agua de 1/2 HP, "
                   "con empaque y tornillería incluidos</t></is></c></row>";
    }
    return xlsxWithSheet(sheet, strings);
}

QByteArray largestXls()
{
    QByteArray strings;
    appendLe(strings, 1000, 4);
    appendLe(strings, 1000, 4);
    for (int index = 0; index < 1000; ++index) {
        const QByteArray text = "Producto " + QByteArray::number(index);
        appendLe(strings, static_cast<std::uint64_t>(text.size()), 2);
        strings += '\0' + text;
    }
    QByteArray globals;
    // An SST record holds at most 8224 bytes; the rest goes in CONTINUE records.
    for (qsizetype at = 0; at < strings.size(); at += 8224) {
        globals += biffRecord(at == 0 ? 0x00FC : 0x003C, strings.mid(at, 8224));
    }
    QByteArray cells;
    for (std::uint32_t row = 0; cells.size() < maxImportFileBytes - 120 * 1024; ++row) {
        QByteArray index;
        appendLe(index, row % 1000, 4);
        QByteArray rk;
        appendLe(rk, ((row % 100000) << 2) | 3U, 4);
        QByteArray whole;
        appendLe(whole, ((row % 50) << 2) | 2U, 4);
        const auto line = static_cast<std::uint16_t>(row % 65536);
        const auto column = static_cast<std::uint16_t>(row / 65536 * 3);
        cells += biffRecord(0x00FD, biffCell(line, column, index))
                 + biffRecord(0x027E, biffCell(line, column + 1, rk))
                 + biffRecord(0x027E, biffCell(line, column + 2, whole));
    }
    return compoundFile(biffWorkbook(globals, cells));
}

void readFile(benchmark::State &state, const QByteArray &file)
{
    std::size_t rows = 0;
    for (auto _ : state) {
        rows = readImportFile(file).rows().size();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["file MiB"] = static_cast<double>(file.size()) / (1024 * 1024);
    state.counters["rows"] = static_cast<double>(rows);
}

void readLargestCsv(benchmark::State &state)
{
    static const QByteArray file = largestCsv();
    readFile(state, file);
}

void readLargeXlsx(benchmark::State &state)
{
    static const QByteArray file = largeXlsx();
    readFile(state, file);
}

void readLargestXls(benchmark::State &state)
{
    static const QByteArray file = largestXls();
    readFile(state, file);
}

// The argument is how many times the row is opened again; the larger file is refused, and the time
// is how long it takes to say so.
void readReopenedWideRow(benchmark::State &state)
{
    const QByteArray file = reopenedWideRowXlsx(static_cast<int>(state.range(0)));
    bool refused = false;
    for (auto _ : state) {
        try {
            benchmark::DoNotOptimize(readImportFile(file).rows().size());
        } catch (const ImportFileException &) {
            refused = true;
        }
    }
    state.counters["file KiB"] = static_cast<double>(file.size()) / 1024;
    state.counters["refused"] = refused ? 1 : 0;
}

} // namespace

BENCHMARK(readLargestCsv)->Unit(benchmark::kMillisecond);
BENCHMARK(readLargeXlsx)->Unit(benchmark::kMillisecond);
BENCHMARK(readLargestXls)->Unit(benchmark::kMillisecond);
BENCHMARK(readReopenedWideRow)->Unit(benchmark::kMillisecond)->Iterations(1)->Arg(100000)->Arg(3580000);
