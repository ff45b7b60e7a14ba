/*
 * Opens a register on a database file in a temporary folder, with a clock, random source and ids
 * supplied by the test, then opens a shift on it. Tests read results back through the register's
 * repositories or with plain SQL on the same connection.
 */
#pragma once

#include "data/cash/cash_movement_repository.h"
#include "data/database/app_database.h"
#include "data/events/event_log.h"
#include "data/shifts/shift_repository.h"
#include "data/sync/no_server_sync_client.h"
#include "domain/base/ulid.h"
#include "domain/cash/currency_catalog.h"
#include "session/register.h"
#include "session/register_groups.h"
#include "support/fake_clock.h"
#include "support/fake_random.h"

#include <QTemporaryDir>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

// A real register in a temporary folder, with an open shift of 500.00 pesos.
struct CashRegisterFixture : ::testing::Test
{
    CashRegisterFixture()
        : ids(clock, random)
        , reg(Register::open(dir.filePath(QStringLiteral("caja.db")), std::make_unique<NoServerSyncClient>(),
                             Identity{QStringLiteral("org"), QStringLiteral("branch"),
                                      QStringLiteral("register"), QStringLiteral("user"),
                                      QStringLiteral("A1")},
                             RegisterContext{clock, ids, currencies, random}))
        , shift(reg->shifts().open(QStringLiteral("cajera-1"), QStringLiteral("Luz Vega"), 50000))
    {
    }

    CashStores stores() { return cashStoresOf(*reg); }

    // Gives the first column of the first row, or -1 when there is no row, so that case differs
    // from a count of 0.
    qint64 scalar(const char *sql)
    {
        SQLite::Statement query(reg->database().connection(), sql);
        return query.executeStep() ? query.getColumn(0).getInt64() : -1;
    }

    // Built in this order and destroyed in reverse: the register needs the members above it, and
    // is gone before its folder is removed.
    QTemporaryDir dir;
    FakeClock clock;
    FakeRandom random;
    UlidGenerator ids;
    CurrencyCatalog currencies;
    std::unique_ptr<Register> reg;
    Shift shift;
};
