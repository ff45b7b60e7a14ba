#pragma once

#include "data/sync/no_server_sync_client.h"
#include "domain/base/clock.h"
#include "domain/base/random_source.h"
#include "domain/base/ulid.h"
#include "domain/cash/currency_catalog.h"
#include "session/register.h"

#include <QTemporaryDir>

#include <memory>

// A register on a fresh file database whose every commit is synced, with no server, the real clock
// and real identifiers: the shop most benchmarks fill and time.
struct BenchRegister
{
    BenchRegister()
        : ids(clock, random)
        , reg(Register::open(dir.filePath(QStringLiteral("caja.db")), std::make_unique<NoServerSyncClient>(),
                             Identity{QStringLiteral("org"), QStringLiteral("b1"), QStringLiteral("r1"),
                                      QStringLiteral("u"), QStringLiteral("A")},
                             RegisterContext{clock, ids, currencies, random}))
    {
    }

    QTemporaryDir dir;
    SystemClock clock;
    SecureRandomSource random;
    UlidGenerator ids;
    CurrencyCatalog currencies;
    std::unique_ptr<Register> reg;
};
