/*
 * Checks who may authorise work when the cashiers are known only as rows read out of a database
 * file. A fixture creates an owner and a cashier in a live shop, copies the database and reads the
 * rows back; the first test varies those rows and tries both PINs, the second hands over files and
 * a table that cannot be read. Getting no object at all, rather than one that refuses, is how the
 * code under test says that nobody can authorise.
 */
#include "data/backup/broken_database_admins.h"

#include "data/cashiers/cashier_repository.h"
#include "restore_fixture.h"
#include "support/wait_for_task.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// A register with its owner (PIN 1234) and a cashier (PIN 5678), whose cashiers are read back as
// rows of a file.
struct StaffedShop
{
    StaffedShop()
    {
        waitForTask(cashiers.create(QStringLiteral("Dueña"), QStringLiteral("1234"), QString()));
        waitForTask(cashiers.create(QStringLiteral("Caja"), QStringLiteral("5678"), QString()));
        rows = *readTableFromDamaged(shop.copy(QStringLiteral("cajeros.db")), "cashiers");
    }

    std::vector<SqlRow> rowsWhere(const std::function<bool(const SqlRow &)> &keep) const
    {
        std::vector<SqlRow> kept;
        std::copy_if(rows.begin(), rows.end(), std::back_inserter(kept), keep);
        return kept;
    }

    // Declared first because the repository below is built on its database, hasher, clock and ids.
    RestoreShop shop;
    CashierRepository cashiers{shop.live.database, shop.hasher, shop.live.clock, shop.live.ids};
    std::vector<SqlRow> rows;
};

bool isOwner(const SqlRow &row)
{
    return RestoreRows::textIn(row, "role") == QStringLiteral("owner");
}

} // namespace

TEST(BrokenDatabaseAdmins, onlyActiveOwnersOrAdministratorsOfTheRowsAuthorise)
{
    StaffedShop staffed;
    std::vector<SqlRow> newerLayout = staffed.rows;
    for (SqlRow &row : newerLayout) {
        row.emplace_back("columna_nueva", std::string("x"));
    }
    struct Row
    {
        const char *name;
        std::vector<SqlRow> rows;
        bool authorises;
    };
    const Row rows[] = {
        {"as stored", staffed.rows, true},
        {"a newer layout drops its extra columns", newerLayout, true},
        {"cashiers only", staffed.rowsWhere([](const SqlRow &row) { return !isOwner(row); }), false},
        {"no rows", {}, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        std::unique_ptr<BrokenDatabaseAdmins> admins =
            BrokenDatabaseAdmins::fromRows(row.rows, staffed.shop.tools());
        ASSERT_EQ(admins != nullptr, row.authorises);
        // A null was what this row expected, so there is nothing further to ask of it.
        if (!admins) {
            continue;
        }
        EXPECT_FALSE(admins->askNumber());
        const std::optional<Cashier> owner =
            waitForTask(admins->authorize(std::nullopt, QStringLiteral("1234")));
        ASSERT_TRUE(owner.has_value());
        EXPECT_EQ(owner->givenNames, QStringLiteral("Dueña"));
        // The cashier's PIN is right and its row is among those given, yet its role keeps it from
        // authorising.
        EXPECT_EQ(waitForTask(admins->authorize(std::nullopt, QStringLiteral("5678"))), std::nullopt);
    }
}

TEST(BrokenDatabaseAdmins, aFileThatDoesNotReadGivesNobody)
{
    StaffedShop staffed;
    const QString path = staffed.shop.live.dir.filePath(QStringLiteral("roto.db"));
    QFile broken(path);
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write(QByteArray(100, '\x07'));
    broken.close();

    EXPECT_EQ(BrokenDatabaseAdmins::tryOpen(path, staffed.shop.tools()), nullptr);
    EXPECT_EQ(BrokenDatabaseAdmins::tryOpen(path + QStringLiteral(".no"), staffed.shop.tools()), nullptr);
    // The file is whole here, so the missing table alone gives nullopt, the same answer as the
    // unreadable file below.
    EXPECT_EQ(readTableFromDamaged(staffed.shop.copy(QStringLiteral("sano.db")), "no_such_table"),
              std::nullopt);
    EXPECT_EQ(readTableFromDamaged(path, "cashiers"), std::nullopt);
}
