#pragma once

#include "data/catalog_import/import_table.h"

#include <QByteArray>

#include <cstdint>
#include <vector>

class SheetGrid;

// The BIFF8 record stream of a workbook: its shared strings and its first worksheet's cells.
class BiffWorkbook final
{
public:
    explicit BiffWorkbook(const QByteArray &stream);

    // Throws ImportFileException for an encrypted workbook, a fault in the records or no worksheet.
    ImportRows firstSheet();

private:
    struct Record
    {
        std::uint16_t type = 0;
        std::int64_t body = 0;
        std::int64_t length = 0;
    };

    bool recordAt(std::int64_t offset, Record &record) const;
    std::int64_t readSharedStrings(std::int64_t offset);
    void readSheetRecord(const Record &record, SheetGrid &grid);
    QString stringAt(std::int64_t offset, std::int64_t end) const;

    const QByteArray &_stream;
    std::vector<QString> _sharedStrings;
    std::int64_t _formulaRow = -1;
    std::int64_t _formulaColumn = -1;
};

// An RK value: a 30-bit integer or the high half of a double, possibly divided by 100.
double rkValue(std::uint32_t rk);
