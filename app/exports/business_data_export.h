#pragma once

#include <QDateTime>
#include <QString>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace SQLite {
class Database;
}

// One CSV file of the export: its name and how many data rows it holds.
struct ExportedTable
{
    QString fileName;
    qint64 rows = 0;
};

// The register's tables as plain CSV files (UTF-8 with its mark, CR LF, Spanish names) and a
// read-me, packed into one ZIP for a spreadsheet or an accountant. It is not encrypted, so
// nothing that would let anyone guess a cashier's PIN goes in.
class BusinessDataExport final
{
public:
    // Pages of the register's database copied per turn of the event loop before an export: about
    // a quarter of a megabyte, so a turn stays short even while the disk is busy.
    static constexpr int copyPagesPerTurn = 64;
    // Readies the empty database the register's is copied into before an export: the copy is
    // read once and deleted, so it is written without waiting for the disk, which would otherwise
    // stall the copy's last turn for as long as the whole file takes to reach it.
    static void prepareCopy(SQLite::Database &copy);

    // Streams the database at `databasePath` (read through a connection of its own, so a worker
    // thread may run it) table by table into "<zipPath>.part", flushed, then renamed to `zipPath`.
    // Returns the files in archive order. Throws UserError; nothing is left at `zipPath` then.
    static std::vector<ExportedTable> writeArchive(const QString &databasePath, const QString &zipPath,
                                                   const QDateTime &localNow);

    // The tables to export, in name order, with the columns of each that may leave the register.
    struct Table
    {
        std::string name;
        std::vector<std::string> columns;
    };
    static std::vector<Table> exportedTables(SQLite::Database &connection);
    static QString fileNameOf(const std::string &table);
    // Writes the table's CSV (mark, header, rows) to `out`; returns the number of rows.
    static qint64 writeTable(SQLite::Database &connection, const Table &table, std::string &out,
                             const std::function<void(std::string &)> &flush);

    // A field as CSV writes it: quoted when it holds a quote, comma, CR or LF.
    static std::string csvText(std::string_view text);
    // The shortest decimal that reads back to the value; a whole number keeps one decimal.
    static std::string realText(double value);
    static QString readme(const QDateTime &localNow, const std::vector<ExportedTable> &files);
};
