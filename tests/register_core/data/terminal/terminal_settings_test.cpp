/*
 * Checks how terminal settings survive a trip through their JSON file, inside a temporary folder
 * that goes away with the test. Raw bytes are written over the file and read back through the
 * store, to see what each field becomes. After that a full value is saved and compared whole, and
 * the last step looks at the JSON that the defaults produce.
 */
#include "data/terminal/terminal_settings.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(TerminalSettingsStore, readsWhatItCanAndDefaultsTheRest)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("datos/terminal.json"));
    const TerminalSettingsStore store(path);
    // Neither the datos folder nor the file exists yet, so reading must give the defaults and not
    // fail.
    EXPECT_EQ(store.read(), TerminalSettings{});

    struct Row
    {
        const char *name, *bytes;
        TerminalProvider provider;
        qint64 fee;
    };
    // Each field is judged alone: a fee of -5 falls back to 406 while clip is kept. Only a JSON
    // integer counts as a fee, so 350 is read but 350.0 is not.
    const Row rows[] = {
        {"an array", "[]", TerminalProvider::none, 406},
        {"not json", "fee:", TerminalProvider::none, 406},
        {"negative fee", R"({"provider":"clip","feeBasisPoints":-5})", TerminalProvider::clip, 406},
        {"whole fee", R"({"provider":"simulated","feeBasisPoints":350})", TerminalProvider::simulated, 350},
        {"fee as text", R"({"feeBasisPoints":"3.5"})", TerminalProvider::none, 406},
        {"fraction", R"({"feeBasisPoints":3.5})", TerminalProvider::none, 406},
        {"written with a point", R"({"feeBasisPoints":350.0})", TerminalProvider::none, 406},
        {"unknown provider", R"({"provider":"square"})", TerminalProvider::none, 406},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        store.save(TerminalSettings{}); // creates the folder
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(row.bytes);
        file.close();
        const TerminalSettings read = store.read();
        EXPECT_EQ(read.provider, row.provider);
        EXPECT_EQ(read.feeBasisPoints, row.fee);
        EXPECT_FALSE(read.printOnTerminal);
    }

    const TerminalSettings saved{TerminalProvider::mercadoPagoPoint, "NEWLAND_N950__SBX0000001", 450, true};
    store.save(saved);
    EXPECT_EQ(store.read(), saved);
    store.save(TerminalSettings{});
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(dumpJson(parseJson(file.readAll().toStdString())),
              R"({"provider":"none","terminalId":"","feeBasisPoints":406,"printOnTerminal":false})");
}
