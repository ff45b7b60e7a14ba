/*
 * Checks that installQtSpanish puts qtbase_es.qm from a given folder in force, and that a miss
 * answers false and logs one warning. The first test builds its folders in a temporary directory
 * and counts warnings through a message handler that feeds warningsLogged. The second uses the
 * toolkit's own translations folder, so it needs the Spanish file to be installed on the machine.
 */
#include "qt_translation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QTemporaryDir>
#include <QTranslator>

#include <gtest/gtest.h>

namespace {

// A translation file with no messages, only the language it is for: what Qt needs to accept it.
QByteArray emptySpanishCatalogue()
{
    const char magic[] = "\x3c\xb8\x64\x18\xca\xef\x9c\x95\xcd\x21\x1c\xbf\x60\xa1\xbd\xdd";
    // The explicit 16 leaves out the null that ends the literal.
    QByteArray bytes(magic, 16);
    const QByteArray language("es");
    bytes.append('\xa7'); // the language section
    // The section's length takes four bytes, high byte first: 0, 0, 0, 2 for "es". The zeros need
    // their count given, or the literal would be read as an empty string.
    bytes.append(QByteArray("\0\0\0", 3)).append(char(language.size())).append(language);
    return bytes;
}

// A failed ASSERT leaves only this function, so the calling test carries on. The file is closed,
// and its bytes flushed, when file goes out of scope.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Global because a Qt message handler is a plain function and cannot carry state of its own.
int warningsLogged = 0;

void countWarnings(QtMsgType type, const QMessageLogContext &, const QString &)
{
    if (type == QtWarningMsg) {
        ++warningsLogged;
    }
}

} // namespace

TEST(QtSpanish, isPutInForceWhenItsFileIsThereAndAMissOnlyLogsOnce)
{
    QTemporaryDir root;
    const QString withFile = root.filePath(QStringLiteral("con"));
    QDir().mkpath(withFile);
    writeFile(withFile + QStringLiteral("/qtbase_es.qm"), emptySpanishCatalogue());
    const QString otherLanguage = root.filePath(QStringLiteral("otro"));
    QDir().mkpath(otherLanguage);
    // The content is still marked Spanish, so only the file's name can make this row a miss.
    writeFile(otherLanguage + QStringLiteral("/qtbase_fr.qm"), emptySpanishCatalogue());
    const QString broken = root.filePath(QStringLiteral("roto"));
    QDir().mkpath(broken);
    writeFile(broken + QStringLiteral("/qtbase_es.qm"), QByteArray("no es una traducción"));

    struct Row
    {
        const char *name;
        QString directory;
        bool installed;
    };
    const Row rows[] = {{"the Spanish file is there", withFile, true},
                        {"the folder does not exist", root.filePath(QStringLiteral("falta")), false},
                        {"only another language's file", otherLanguage, false},
                        {"a damaged file", broken, false}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        warningsLogged = 0;
        // Installed around the one call and put back before the checks, so that only warnings
        // logged during the call are counted.
        const QtMessageHandler previous = qInstallMessageHandler(countWarnings);
        // A new translator for each row: its destructor takes it out of the application, so a row
        // that succeeds leaves nothing in force for the next.
        QTranslator translator;
        const bool installed = installQtSpanish(*QCoreApplication::instance(), translator, row.directory);
        qInstallMessageHandler(previous);

        EXPECT_EQ(installed, row.installed);
        EXPECT_EQ(warningsLogged, row.installed ? 0 : 1);
        if (row.installed) {
            EXPECT_EQ(translator.language(), QStringLiteral("es"));
            // Canonical paths are compared because the temporary folder may be reached through a
            // symbolic link.
            EXPECT_EQ(QFileInfo(translator.filePath()).canonicalFilePath(),
                      QFileInfo(withFile + QStringLiteral("/qtbase_es.qm")).canonicalFilePath());
        }
    }
}

// The system's own copy, which the install script provides: the file selector's texts in Spanish.
TEST(QtSpanish, theSystemTranslationTurnsTheFileSelectorIntoSpanish)
{
    QTranslator translator;
    ASSERT_TRUE(installQtSpanish(*QCoreApplication::instance(), translator,
                                 QLibraryInfo::path(QLibraryInfo::TranslationsPath)));
    // The lookup goes by context and source text, so both must match the toolkit's own exactly.
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), QStringLiteral("Ver en:"));
}
