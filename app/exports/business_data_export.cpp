/*
 * Exports the tables of a SQLite database as CSV files in one zip, with a Spanish readme, leaving
 * out PIN material and some internal tables. writeArchive drives it: exportedTables picks tables
 * and columns, writeTable streams each table to a temporary file, and libzip packs those files
 * when the archive is closed. The sources handed to libzip must therefore live until then. The zip
 * is written under a ".part" name and takes its final name only once it is complete and synced.
 */
#include "exports/business_data_export.h"

#include "data/backup/backup_files.h"
#include "domain/base/json.h"
#include "domain/base/user_error.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <SQLiteCpp/SQLiteCpp.h>
#include <charconv>
#include <fstream>
#include <map>
#include <set>
#include <zip.h>

namespace {

// Tables named here get no file and no line in the readme. Names are matched exactly, so a new
// table is exported unless it is added.
const std::set<std::string> skippedTables = {"credentials", "sequence_counter", "product_word",
                                             // The key that turns a short PIN into its index.
                                             "cashier_pin_key"};
// Each of these lets a short PIN be found by trying them all offline.
const std::set<std::string> skippedColumns = {"pin_hash", "token", "pin_verifier", "pin_index"};

const std::map<std::string, const char *> spanishNames = {
    {"products", "productos"},
    {"stock", "existencias"},
    {"customers", "clientes"},
    {"customer_movements", "clientes_movimientos"},
    {"customer_purchases", "clientes_compras"},
    {"events", "operaciones"},
    {"cashiers", "cajeros"},
    {"shifts", "turnos"},
    {"cash_movements", "movimientos_de_caja"},
    {"cash_settings", "ajustes_de_caja"},
    {"business_settings", "datos_del_negocio"},
    {"suppliers", "proveedores"},
    {"receipt_counter", "folios"},
};

// Starts every CSV so that spreadsheet programs recognise UTF-8 and show accented letters
// correctly.
const std::string byteOrderMark = "\xEF\xBB\xBF";
// 1048576 bytes. It is checked after each whole row, so the buffer can exceed it by the length of
// one row.
constexpr std::size_t flushAt = 1 << 20;

std::string quotedIdentifier(const std::string &name)
{
    // Table and column names cannot be bound as parameters in a SELECT, so they are quoted, with
    // inner quotes doubled: a"b becomes "a""b".
    std::string out = "\"";
    for (const char c : name) {
        out += c;
        if (c == '"') {
            out += '"';
        }
    }
    return out + "\"";
}

// A cashier's saved payload carries the PIN's verifier; the export leaves it out.
std::string withoutPinVerifier(const std::string &payload)
{
    try {
        Json json = parseJson(payload);
        // Only a payload that holds the key is written anew; all others are returned exactly as
        // stored.
        if (json.is_object() && json.contains("pinVerifier")) {
            json.erase("pinVerifier");
            return dumpJson(json);
        }
    } catch (const std::exception &) {
        // Not JSON: nothing in it to leave out.
    }
    return payload;
}

void appendField(std::string &out, const SQLite::Column &column)
{
    // NULL leaves the field empty, which in the CSV looks the same as an empty text.
    if (column.isNull()) {
        return;
    }
    // SQLite types belong to each value, not to the column, so the type is tested for every cell.
    if (column.isInteger()) {
        out += std::to_string(column.getInt64());
    } else if (column.isFloat()) {
        out += BusinessDataExport::realText(column.getDouble());
    } else if (column.isBlob()) {
        const QByteArray bytes(static_cast<const char *>(column.getBlob()), column.getBytes());
        // Base64 has no commas, quotes or line breaks, so it needs no CSV quoting.
        out += bytes.toBase64().toStdString();
    } else {
        out += BusinessDataExport::csvText(column.getString());
    }
}

[[noreturn]] void failZip(const char *detail)
{
    throw UserError(
        QStringLiteral("No se pudo escribir el archivo de datos (%1).").arg(QString::fromUtf8(detail)));
}

} // namespace

std::string BusinessDataExport::csvText(std::string_view text)
{
    // Only text with a comma, a quote or a line break is quoted, and its inner quotes are doubled:
    // 5" pipe becomes "5"" pipe".
    if (text.find_first_of("\",\r\n") == std::string_view::npos) {
        return std::string(text);
    }
    std::string out = "\"";
    for (const char c : text) {
        out += c;
        if (c == '"') {
            out += '"';
        }
    }
    return out + "\"";
}

std::string BusinessDataExport::realText(double value)
{
    char buffer[64];
    // Without a precision, `to_chars` writes the shortest text that reads back as the same double,
    // with a point whatever the locale; 64 characters are ample for that.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, result.ptr);
    // Keeps a whole real distinct from an integer: 5.0 comes out as "5" and becomes "5.0". The "n"
    // leaves inf and nan alone, and the "e" leaves exponents alone.
    if (text.find_first_of(".eEn") == std::string::npos) {
        text += ".0";
    }
    return text;
}

QString BusinessDataExport::fileNameOf(const std::string &table)
{
    // A table without a translation keeps its own name, so "products" gives "productos.csv" and an
    // unlisted "notes" gives "notes.csv".
    const auto found = spanishNames.find(table);
    return QString::fromUtf8(found != spanishNames.end() ? found->second : table.c_str())
           + QStringLiteral(".csv");
}

std::vector<BusinessDataExport::Table> BusinessDataExport::exportedTables(SQLite::Database &connection)
{
    std::vector<Table> tables;
    SQLite::Statement names(connection, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT "
                                        "LIKE 'sqlite_%' ORDER BY name");
    while (names.executeStep()) {
        const std::string name = names.getColumn(0).getString();
        if (skippedTables.count(name) == 0) {
            tables.push_back({name, {}});
        }
    }
    for (Table &table : tables) {
        SQLite::Statement columns(connection, "SELECT name FROM pragma_table_info(?) ORDER BY cid");
        columns.bind(1, table.name);
        while (columns.executeStep()) {
            std::string column = columns.getColumn(0).getString();
            if (skippedColumns.count(column) == 0) {
                table.columns.push_back(std::move(column));
            }
        }
    }
    // A table whose columns were all skipped would give a SELECT with nothing to select.
    std::erase_if(tables, [](const Table &table) { return table.columns.empty(); });
    return tables;
}

qint64 BusinessDataExport::writeTable(SQLite::Database &connection, const Table &table, std::string &out,
                                      const std::function<void(std::string &)> &flush)
{
    std::string select = "SELECT ";
    std::string header;
    int payloadColumn = -1;
    int typeColumn = -1;
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
        const std::string &column = table.columns[i];
        select += (i > 0 ? ", " : "") + quotedIdentifier(column);
        header += (i > 0 ? "," : "") + csvText(column);
        if (table.name == "events" && column == "payload") {
            payloadColumn = static_cast<int>(i);
        }
        if (table.name == "events" && column == "type") {
            typeColumn = static_cast<int>(i);
        }
    }
    // The payload can only be judged by its event type, so a missing type column is selected as an
    // extra one. With the columns id and payload it gets index 2, while `width` stays 2 and keeps
    // it out of the CSV.
    if (payloadColumn >= 0 && typeColumn < 0) {
        select += ", \"type\"";
        typeColumn = static_cast<int>(table.columns.size());
    }
    select += " FROM " + quotedIdentifier(table.name);
    out += byteOrderMark + header + "\r\n";
    SQLite::Statement rows(connection, select);
    qint64 count = 0;
    const int width = static_cast<int>(table.columns.size());
    while (rows.executeStep()) {
        for (int i = 0; i < width; ++i) {
            if (i > 0) {
                out += ',';
            }
            // Only "cashier.saved" payloads are parsed; the others go through appendField
            // untouched.
            if (i == payloadColumn && !rows.getColumn(i).isNull()
                && rows.getColumn(typeColumn).getString() == "cashier.saved") {
                out += csvText(withoutPinVerifier(rows.getColumn(i).getString()));
            } else {
                appendField(out, rows.getColumn(i));
            }
        }
        out += "\r\n";
        ++count;
        if (out.size() >= flushAt) {
            flush(out);
        }
    }
    // Writes what is left below the threshold, including the header of an empty table. `flush`
    // must empty the buffer, or the same rows would be written again.
    flush(out);
    return count;
}

QString BusinessDataExport::readme(const QDateTime &localNow, const std::vector<ExportedTable> &files)
{
    const QString title = QStringLiteral("Datos del negocio exportados de Lumaro");
    QStringList lines{
        title,
        QString(title.size(), QLatin1Char('=')),
        {},
        QStringLiteral("Fecha: ") + localNow.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")),
        {},
        QStringLiteral("Cada archivo .csv es una tabla de la caja. Se abren con Excel, LibreOffice o"),
        QStringLiteral("Google Sheets (codificación UTF-8, separado por comas)."),
        {},
        QStringLiteral("- Los importes (precio, costo, total, efectivo, abonos) están en CENTAVOS:"),
        QStringLiteral("  2250 significa $22.50."),
        QStringLiteral("- Las fechas están en UTC, formato ISO 8601."),
        QStringLiteral("- «operaciones.csv» es el historial completo: cada venta, cancelación,"),
        QStringLiteral("  movimiento de caja y alta de producto, con su detalle en la columna"),
        QStringLiteral("  «payload» (JSON)."),
        QStringLiteral("- No se incluyen los PIN de los cajeros."),
        {},
        QStringLiteral("AVISO: estos archivos contienen datos personales de sus clientes (nombres,"),
        QStringLiteral("teléfonos, adeudos). Guárdelos en un lugar seguro. La Ley Federal de"),
        QStringLiteral("Protección de Datos Personales en Posesión de los Particulares le obliga a"),
        QStringLiteral("protegerlos."),
        {},
        QStringLiteral("Archivos:")};
    // The counts come from writeTable and cover data rows only, not the header.
    for (const ExportedTable &file : files) {
        lines.append(QStringLiteral("  %1 — %2 renglones").arg(file.fileName).arg(file.rows));
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

void BusinessDataExport::prepareCopy(SQLite::Database &copy)
{
    // SQLite then no longer waits for the disk, so a power cut can corrupt this database; that
    // suits only a copy that can be made again.
    copy.exec("PRAGMA synchronous = OFF");
}

std::vector<ExportedTable> BusinessDataExport::writeArchive(const QString &databasePath,
                                                            const QString &zipPath, const QDateTime &localNow)
{
    SQLite::Database connection(databasePath.toStdString(), SQLite::OPEN_READONLY);
    const QString folder = QFileInfo(zipPath).absolutePath();
    // The tables wait on disk beside the archive, not in memory, until libzip packs them.
    QTemporaryDir work(BackupFiles::join(folder, QStringLiteral(".lumaro-datos-XXXXXX")));
    if (!work.isValid()) {
        throw UserError(QStringLiteral("No se pudo escribir en la carpeta %1.").arg(folder));
    }
    const QString part = zipPath + QStringLiteral(".part");
    int error = 0;
    // Truncating discards a ".part" left by an earlier run. With no archive to ask, the failure
    // arrives as a code, and its text is copied before `zip_error_fini` releases it.
    zip_t *archive = zip_open(QFile::encodeName(part).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (archive == nullptr) {
        zip_error_t detail;
        zip_error_init_with_code(&detail, error);
        const QByteArray text = zip_error_strerror(&detail);
        zip_error_fini(&detail);
        failZip(text.constData());
    }
    // Does not return: it drops the archive, deletes the partial file and throws. The detail
    // arrives as a QByteArray, a copy of the message, because discarding the archive frees the
    // text that `zip_strerror` points to.
    const auto abandon = [&](const QByteArray &detail) {
        zip_discard(archive);
        BackupFiles::deleteQuietly(part);
        failZip(detail.constData());
    };
    const auto add = [&](const QString &name, zip_source_t *source) {
        const QByteArray entry = name.toUtf8();
        // Once added, a source belongs to the archive; if adding fails it is still ours and must
        // be freed here.
        if (source == nullptr || zip_file_add(archive, entry.constData(), source, ZIP_FL_ENC_UTF_8) < 0) {
            zip_source_free(source);
            abandon(zip_strerror(archive));
        }
    };
    std::vector<ExportedTable> files;
    // Declared outside the try block because libzip does not copy this buffer and reads it only in
    // `zip_close`.
    QByteArray readmeBytes;
    try {
        for (const Table &table : exportedTables(connection)) {
            // Temporary files are named 0, 1, 2 and so on, so their paths do not depend on table
            // names.
            const QString csvPath = BackupFiles::join(work.path(), QString::number(files.size()));
            std::ofstream csv(QFile::encodeName(csvPath).toStdString(), std::ios::binary);
            std::string buffer;
            const qint64 rows = writeTable(connection, table, buffer, [&csv](std::string &chunk) {
                csv.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
                chunk.clear();
            });
            csv.close();
            // Stream errors persist, so this one test after closing covers a failed open, any
            // failed write and the last flush.
            if (!csv) {
                abandon("disco");
            }
            files.push_back({fileNameOf(table.name), rows});
            // Only the path is handed over here; the file is read in `zip_close`, so `work` must
            // not be removed earlier.
            add(files.back().fileName,
                zip_source_file(archive, QFile::encodeName(csvPath).constData(), 0, -1));
        }
        readmeBytes = readme(localNow, files).toUtf8();
        add(QStringLiteral("LEEME.txt"), zip_source_buffer(archive, readmeBytes.constData(),
                                                           static_cast<zip_uint64_t>(readmeBytes.size()), 0));
    } catch (const SQLite::Exception &failure) {
        abandon(failure.what());
    }
    if (zip_close(archive) < 0) {
        // A failed close leaves the archive open, so it still has to be discarded.
        abandon(zip_strerror(archive));
    }
    QFile written(part);
    // The contents are synced before the rename, so the final name does not appear ahead of the
    // data it stands for.
    if (!written.open(QIODevice::ReadWrite) || !BackupFiles::syncToDisk(written)) {
        BackupFiles::deleteQuietly(part);
        throw UserError(QStringLiteral("No se pudo guardar el archivo de datos en %1.").arg(folder));
    }
    written.close();
    BackupFiles::renameDurably(part, zipPath);
    return files;
}
