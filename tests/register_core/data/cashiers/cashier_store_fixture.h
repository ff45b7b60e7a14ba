#pragma once

#include "data/cashiers/cashier_repository.h"
#include "data/database/app_database.h"
#include "data/events/event_store_sqlite.h"
#include "data/pin/pin_hasher.h"
#include "domain/base/errors.h"
#include "domain/base/ulid.h"
#include "domain/events/event.h"
#include "support/test_register_database.h"
#include "support/wait_for_task.h"

#include <QTemporaryDir>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

// A cashier store on a real database file, recording its events in the real event store, with a
// fake clock and a quick hasher (few iterations) so that tests stay fast.
class CashierStoreTest : public testing::Test, protected TestRegisterDatabase
{
protected:
    static constexpr int quickIterations = 64;

    CashierRepository &store()
    {
        if (!_store) {
            _store = std::make_unique<CashierRepository>(database, hasher, clock, ids, recorder());
        }
        return *_store;
    }

    // The recording function the open register hands over; it can be made to fail like a full disk.
    EventRecorder recorder()
    {
        return [this](EventType type, Json payload, const EventProjection &project) {
            if (failRecording) {
                throw StateError(QStringLiteral("disco lleno"));
            }
            return record(type, payload, project);
        };
    }

    Cashier make(const char *givenNames, const char *pin, const char *surnames = "", NewCashier details = {})
    {
        return waitForTask(store().create(QString::fromUtf8(givenNames), QString::fromLatin1(pin),
                                          QString::fromUtf8(surnames), std::move(details)));
    }

    // One value of one row; an empty optional for NULL or no row.
    std::optional<QString> column(const QString &id, const char *name)
    {
        SQLite::Statement query(db(), std::string("SELECT ") + name + " FROM cashiers WHERE id = ?");
        query.bind(1, id.toStdString());
        if (!query.executeStep() || query.getColumn(0).isNull()) {
            return std::nullopt;
        }
        return QString::fromStdString(query.getColumn(0).getString());
    }

    void setColumn(const QString &id, const char *name, const std::optional<QString> &value)
    {
        SQLite::Statement update(db(), std::string("UPDATE cashiers SET ") + name + " = ? WHERE id = ?");
        if (value) {
            update.bind(1, value->toStdString());
        } else {
            update.bind(1);
        }
        update.bind(2, id.toStdString());
        update.exec();
    }

    // The payloads of the recorded `cashier.saved` events, oldest first.
    std::vector<Json> published()
    {
        std::vector<Json> payloads;
        SQLite::Statement query(db(),
                                "SELECT payload FROM events WHERE type = 'cashier.saved' ORDER BY sequence");
        while (query.executeStep()) {
            payloads.push_back(parseJson(query.getColumn(0).getString()));
        }
        return payloads;
    }

    // A `cashier.saved` as another register or the server sends it.
    Event incoming(Json payload, Timestamp occurredAt, const char *source = "register")
    {
        return Event(ids.next(), EventType::cashierSaved, identity.organizationId, identity.branchId,
                     QStringLiteral("register-2"), QStringLiteral("user-2"), QString::fromLatin1(source), 7,
                     occurredAt, std::move(payload));
    }

    QString verifierOf(const char *pin) { return waitForTask(hasher.create(QString::fromLatin1(pin))); }

    // Closes the register's database and opens the file again, as a restart of the program does.
    void reopen()
    {
        _store.reset();
        database.close();
        database = AppDatabase::open(dir.filePath(QStringLiteral("caja.db")));
    }

    PinHasher hasher{random, quickIterations};
    bool failRecording = false;

private:
    std::unique_ptr<CashierRepository> _store;
};

template <typename Error, typename Call> std::optional<Error> errorOf(Call call)
{
    try {
        call();
    } catch (const Error &error) {
        return error;
    }
    return std::nullopt;
}
