/*
 * Checks a journal of terminal charges kept in one JSON file: what survives a reopen, which old
 * entries are dropped, and what happens with damaged files, interrupted or failed writes and a
 * second journal on the same path. Tests change a journal through add() and update(), then look at
 * a reopened journal or at the raw bytes. A path takes one live journal at a time, so inner blocks
 * end the first before the next one opens.
 */
#include "data/terminal/charge_journal.h"

#include "domain/base/errors.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

ChargeJournalEntry journalEntry(const QString &id, JournalState state)
{
    return ChargeJournalEntry{.chargeId = id,
                              .amount = 100,
                              .provider = QStringLiteral("Terminal simulada"),
                              .createdAt = Timestamp::fromMicros(1741370645120000),
                              .state = state};
}

// Returns void because ASSERT_TRUE needs it. The folder must already exist, since QFile doesn't
// create it; the file is flushed and closed when it goes out of scope.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A file that can't be opened reads as empty bytes, so a match with non-empty bytes also proves
// that the file exists.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class ChargeJournalTest : public testing::Test
{
protected:
    // Must stay above path, whose initializer uses it. The folder is removed with the fixture.
    QTemporaryDir dir;
    // The "datos" folder doesn't exist yet: the journal has to create it, and tests that write the
    // file by hand call mkpath first.
    QString path = dir.filePath(QStringLiteral("datos/terminal-cobros.json"));
};

} // namespace

TEST_F(ChargeJournalTest, startsEmptyAndKeepsEveryFieldThroughTheFile)
{
    ChargeJournalEntry full = journalEntry(QStringLiteral("A"), JournalState::approved);
    full.description = QStringLiteral("Venta");
    full.charge = TerminalCharge{.chargeId = "A", .amount = 100, .status = TerminalChargeStatus::approved};
    full.note = QStringLiteral("nota");
    full.saleReference = QStringLiteral("A-0001");
    {
        ChargeJournal journal(path);
        EXPECT_TRUE(journal.unresolved().empty());
        journal.add(full);
        journal.add(journalEntry(QStringLiteral("B"), JournalState::closed));
    }
    EXPECT_FALSE(QFile::exists(path + QStringLiteral(".tmp")));
    // An independent reader takes the file as JSON.
    EXPECT_EQ(QProcess::execute(QStringLiteral("python3"),
                                {QStringLiteral("-c"),
                                 QStringLiteral("import json,sys; json.load(open(sys.argv[1]))"), path}),
              0);
    ChargeJournal reopened(path);
    EXPECT_EQ(reopened.find(QStringLiteral("A")), full);
    // Only A counts: approved is still unresolved, closed is not.
    EXPECT_EQ(reopened.unresolved().size(), 1u);
}

TEST_F(ChargeJournalTest, refusesRepeatedAndMissingIdsWithoutWriting)
{
    ChargeJournal journal(path);
    journal.add(journalEntry(QStringLiteral("A"), JournalState::closed));
    const QByteArray before = readFile(path);
    try {
        journal.add(journalEntry(QStringLiteral("A"), JournalState::sending));
        FAIL() << "a repeated charge id was added";
    } catch (const StateError &error) {
        EXPECT_EQ(error.userMessage(), QStringLiteral("chargeId repetido en la bitácora: A"));
    }
    try {
        journal.update(journalEntry(QStringLiteral("Z"), JournalState::closed));
        FAIL() << "a missing charge id was updated";
    } catch (const StateError &error) {
        EXPECT_EQ(error.userMessage(), QStringLiteral("no está en la bitácora: Z"));
    }
    EXPECT_EQ(readFile(path), before);
}

TEST_F(ChargeJournalTest, keepsTwoHundredResolvedAndEveryUnresolved)
{
    {
        ChargeJournal journal(path);
        // Older than every settled entry, so it would be the first to go if age alone decided.
        journal.add(journalEntry(QStringLiteral("old-open"), JournalState::pending));
        for (int index = 0; index < 200; ++index) {
            journal.add(journalEntry(QStringLiteral("done-%1").arg(index), JournalState::settled));
        }
        journal.add(journalEntry(QStringLiteral("open-1"), JournalState::sending));
        journal.add(journalEntry(QStringLiteral("open-2"), JournalState::approved));
        ChargeJournalEntry fresh = journalEntry(QStringLiteral("new"), JournalState::sending);
        journal.add(fresh);
        fresh.state = JournalState::closed;
        // Closing this charge makes it the 201st resolved entry, one over the 200 kept. The oldest
        // resolved one, done-0, is dropped, while done-1 and the three unresolved charges stay.
        journal.update(fresh);
    }
    ChargeJournal reopened(path);
    EXPECT_FALSE(reopened.find(QStringLiteral("done-0")));
    EXPECT_TRUE(reopened.find(QStringLiteral("done-1")));
    EXPECT_TRUE(reopened.find(QStringLiteral("new")));
    std::vector<QString> open;
    for (const ChargeJournalEntry &entry : reopened.unresolved()) {
        open.push_back(entry.chargeId);
    }
    // The unresolved charges come back in the order they were added.
    EXPECT_EQ(open, (std::vector<QString>{"old-open", "open-1", "open-2"}));
}

TEST_F(ChargeJournalTest, readsWhatItCanOfAnEntryAndRefusesADamagedFile)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Only chargeId and amount are required. 5.9 is cut to 5, the missing fields take their
    // defaults, and the unknown state becomes sending, which keeps the charge among the unresolved
    // instead of hiding it.
    writeFile(path, R"([{"chargeId":"A","amount":5.9,"state":"lost"}])");
    {
        ChargeJournal journal(path);
        const std::vector<ChargeJournalEntry> open = journal.unresolved();
        ASSERT_EQ(open.size(), 1u);
        EXPECT_EQ(open[0].state, JournalState::sending);
        EXPECT_EQ(open[0].amount, 5);
        EXPECT_EQ(open[0].createdAt, Timestamp());
        EXPECT_EQ(open[0].provider, QString());
    }
    struct Row
    {
        const char *name, *bytes, *reason;
    };
    const Row rows[] = {
        {"an object", "{}", "bitácora de cobros con formato inesperado"},
        {"not json", "[{", "bitácora de cobros que no es JSON"},
        {"element not object", "[1]", "bitácora de cobros con un elemento que no es objeto"},
        {"no amount", R"([{"chargeId":"A"}])", "bitácora de cobros con un cobro sin chargeId o sin monto"}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        writeFile(path, row.bytes);
        // Opening a damaged file doesn't throw; the calls that use it do. The journal ends with
        // each pass of the loop, which frees the path for the next row.
        ChargeJournal journal(path);
        try {
            journal.add(journalEntry(QStringLiteral("B"), JournalState::sending));
            FAIL() << "a damaged journal took a charge";
        } catch (const DamagedChargeJournal &error) {
            EXPECT_EQ(error.reason(), QString::fromUtf8(row.reason));
            EXPECT_TRUE(error.userMessage().contains(QString::fromUtf8(row.reason)));
        }
        EXPECT_THROW(journal.unresolved(), DamagedChargeJournal);
        // The refused add must leave the damaged bytes as they were, so the charges in them can
        // still be looked into.
        EXPECT_EQ(readFile(path), QByteArray(row.bytes));
    }
}

TEST_F(ChargeJournalTest, movesADamagedFileAsideAndKeepsIt)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    writeFile(path, "{}");
    ChargeJournal journal(path);
    const QString aside = journal.moveAside(Timestamp::fromMicros(1741370645120000));
    // The suffix is the given time in UTC, 2025-03-07 18:04:05, with the fraction of a second
    // dropped.
    EXPECT_EQ(aside, path + QStringLiteral(".danada-20250307-180405"));
    EXPECT_EQ(readFile(aside), QByteArray("{}"));
    // The same object goes on as an empty journal, with no need to reopen it.
    EXPECT_TRUE(journal.unresolved().empty());
    journal.add(journalEntry(QStringLiteral("A"), JournalState::sending));
    EXPECT_EQ(journal.unresolved().size(), 1u);
    // A sound journal holds charges that still count: it is never set aside.
    EXPECT_THROW(journal.moveAside(Timestamp::fromMicros(1741370645120000)), StateError);
    EXPECT_TRUE(journal.find(QStringLiteral("A")));
}

TEST_F(ChargeJournalTest, aWriteCutBeforeTheRenameLeavesThePreviousFileWhole)
{
    {
        ChargeJournal journal(path);
        journal.add(journalEntry(QStringLiteral("A"), JournalState::sending));
    }
    const QByteArray before = readFile(path);
    // What a crash between the temporary file and the rename leaves behind.
    writeFile(path + QStringLiteral(".tmp"), R"([{"chargeId":"A","amo)");
    ChargeJournal journal(path);
    EXPECT_EQ(journal.unresolved().size(), 1u);
    EXPECT_EQ(readFile(path), before);
    // The next write must get past the leftover temporary file and take it away with its own
    // rename.
    journal.add(journalEntry(QStringLiteral("B"), JournalState::sending));
    EXPECT_FALSE(QFile::exists(path + QStringLiteral(".tmp")));
    EXPECT_EQ(journal.unresolved().size(), 2u);
}

TEST_F(ChargeJournalTest, oneJournalPerFileInTheProcess)
{
    auto first = std::make_unique<ChargeJournal>(path);
    // The same file spelled another way: the paths are compared after resolving "..", so the
    // spelling can't get a second journal in.
    EXPECT_THROW(
        ChargeJournal(QDir(dir.path()).filePath(QStringLiteral("datos/../datos/terminal-cobros.json"))),
        StateError);
    ChargeJournal other(dir.filePath(QStringLiteral("otra/terminal-cobros.json")));
    first.reset();
    // Braces are needed: ChargeJournal(path); would declare a variable named path instead of
    // opening the file.
    EXPECT_NO_THROW(ChargeJournal{path});
}

TEST_F(ChargeJournalTest, aFailedWriteKeepsTheChangeForTheNextOne)
{
    const QString target = dir.filePath(QStringLiteral("x.json"));
    ChargeJournal journal(target);
    // A folder in the temporary file's place makes the write fail.
    QDir().mkpath(target + QStringLiteral(".tmp"));
    EXPECT_THROW(journal.add(journalEntry(QStringLiteral("A"), JournalState::sending)), UserError);
    QDir().rmdir(target + QStringLiteral(".tmp"));
    // A's add threw, but the entry stayed in memory. Each write puts out the whole list, so this
    // one carries A to the file along with B.
    journal.add(journalEntry(QStringLiteral("B"), JournalState::sending));
    EXPECT_TRUE(readFile(target).contains("\"A\""));
}
