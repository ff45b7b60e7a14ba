/*
 * Checks the text that failureMessageOf gives the cashier for an exception. SQLite failures are
 * told apart by their code and put in Spanish, while other exceptions keep their own wording. The
 * last test provokes a real SQLITE_FULL instead of building the exception by hand.
 */
#include "data/database/failure_message.h"

#include "domain/base/user_error.h"

#include <QTemporaryDir>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdexcept>

TEST(FailureMessage, sqliteFailuresReachTheCashierInSpanishByTheirCode)
{
    struct Row
    {
        const char *name;
        int code;
        const char *english;
        const char *spanishStart;
    };
    // Extended codes keep the primary code in their low byte: SQLITE_READONLY_DBMOVED is 1032, and
    // 1032 & 255 gives 8, SQLITE_READONLY, so both rows expect the same sentence. A code without a
    // sentence of its own gets the general one.
    const Row rows[] = {
        {"disk full", SQLITE_FULL, "database or disk is full", "No hay espacio en el disco"},
        {"busy", SQLITE_BUSY, "database is locked", "La base de datos de la caja está ocupada"},
        {"locked table", SQLITE_LOCKED, "database table is locked",
         "La base de datos de la caja está ocupada"},
        {"read-only file", SQLITE_READONLY, "attempt to write a readonly database",
         "No se puede escribir en el archivo de la caja"},
        {"extended read-only", SQLITE_READONLY_DBMOVED, "attempt to write a readonly database",
         "No se puede escribir en el archivo de la caja"},
        {"damaged file", SQLITE_CORRUPT, "database disk image is malformed",
         "El archivo de la caja está dañado"},
        {"not a database", SQLITE_NOTADB, "file is not a database", "El archivo de la caja está dañado"},
        {"disk write error", SQLITE_IOERR_WRITE, "disk I/O error", "El disco no respondió al guardar"},
        {"anything else", SQLITE_CONSTRAINT_UNIQUE, "UNIQUE constraint failed: products.code",
         "No se pudo guardar en la base de datos de la caja"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const QString message = failureMessageOf(SQLite::Exception(row.english, row.code));
        EXPECT_TRUE(message.startsWith(QString::fromUtf8(row.spanishStart))) << message.toStdString();
        // SQLite's own words must not leak through, such as the table and column name in the
        // UNIQUE case.
        EXPECT_FALSE(message.contains(QString::fromUtf8(row.english)));
    }
}

TEST(FailureMessage, messagesWrittenForTheCashierPassUnchanged)
{
    EXPECT_EQ(failureMessageOf(UserError(QStringLiteral("El código ya existe"))),
              QStringLiteral("El código ya existe"));
    EXPECT_EQ(failureMessageOf(std::runtime_error("sin conexión")), QStringLiteral("sin conexión"));
}

// A database that may not grow stands for a full disk: the failed save is told in Spanish and what
// was saved before stays.
TEST(FailureMessage, aSaveOnAFullDiskSaysSoAndKeepsWhatWasSaved)
{
    QTemporaryDir dir;
    SQLite::Database database(dir.filePath(QStringLiteral("caja.db")).toStdString(),
                              SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    database.exec("CREATE TABLE notes (body BLOB)");
    database.exec("INSERT INTO notes VALUES (zeroblob(100))");
    const int pages = database.execAndGet("PRAGMA page_count").getInt();
    // Leaves room for two more pages. With SQLite's usual 4096-byte pages the blob below needs
    // about 245, so its insert cannot fit.
    database.exec("PRAGMA max_page_count = " + std::to_string(pages + 2));

    QString message;
    try {
        database.exec("INSERT INTO notes VALUES (zeroblob(1000000))");
    } catch (const SQLite::Exception &error) {
        // Makes sure the insert failed for lack of space and not for another reason. If nothing is
        // thrown, message stays empty and the check below fails.
        ASSERT_EQ(error.getErrorCode(), SQLITE_FULL);
        message = failureMessageOf(error);
    }
    EXPECT_TRUE(message.startsWith(QStringLiteral("No hay espacio en el disco"))) << message.toStdString();
    // The one row left is the 100-byte blob saved before the limit; the failed insert was rolled
    // back whole.
    EXPECT_EQ(database.execAndGet("SELECT COUNT(*) FROM notes").getInt(), 1);
}
