#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// A file kept beside the tests, named from the tests folder ("app/ticket/fixtures/receipt.txt").
// CTest runs every program in the tests folder and names the checkout in LUMARO_TEST_SOURCE_DIR;
// a program started by hand from the tests folder finds the same files.
inline QString testFilePath(const QString &fromTestsFolder)
{
    const QString checkout = qEnvironmentVariable("LUMARO_TEST_SOURCE_DIR");
    return checkout.isEmpty() ? fromTestsFolder : checkout + QStringLiteral("/tests/") + fromTestsFolder;
}

// The bytes of such a file; empty when it cannot be read, which the comparing test then reports.
inline QByteArray testFileBytes(const QString &fromTestsFolder)
{
    QFile file(testFilePath(fromTestsFolder));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
