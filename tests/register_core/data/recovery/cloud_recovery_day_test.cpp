#include "data/cash/cash_movement_repository.h"
#include "data/customers/customer_repository.h"
#include "data/history/sale_history_repository.h"
#include "data/identity/receipt_counter_sqlite.h"
#include "data/pin/pin_hasher.h"
#include "data/recovery/cloud_recovery.h"
#include "data/settings/business_settings_repository.h"
#include "data/shifts/shift_repository.h"
#include "data/stock/stock_sqlite.h"
#include "data/sync/no_server_sync_client.h"
#include "data/sync/sync_client_http.h"
#include "domain/business/business_settings.h"
#include "domain/cash/currency_catalog.h"
#include "session/register.h"
#include "support/fake_sync_server.h"
#include "support/fake_timers.h"
#include "support/sale_payloads.h"
#include "support/test_events.h"
#include "support/test_register_database.h"
#include "support/wait_for_task.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// A register's day as the server holds it once the register pushed it: the catalogue, a kit and a
// customer saved by another register, then two shifts with cash and credit sales, a void, a
// refund, a kit sold, transfers in and out, drawer movements in two currencies and a credit payment.
class CloudRecoveryDayTest : public ::testing::Test
{
protected:
    CloudRecoveryDayTest()
    {
        _server.addToken("token", "register");
        _server.start();
        other(EventType::businessSettingsSaved, keepsStock());
        for (const Json &payload : {productPayload(QStringLiteral("arroz"), QStringLiteral("101"),
                                                   QStringLiteral("Arroz 1 kg"), 2500, 1500),
                                    productPayload(QStringLiteral("frijol"), QStringLiteral("102"),
                                                   QStringLiteral("Frijol 1 kg"), 3000, 2000),
                                    productPayload(QStringLiteral("despensa"), QStringLiteral("103"),
                                                   QStringLiteral("Despensa"), 9000, 0)}) {
            other(EventType::productSaved, payload);
        }
        other(EventType::kitSaved,
              Json{{"productId", "despensa"},
                   {"components", Json::array({Json{{"productId", "arroz"}, {"quantity", 2}},
                                               Json{{"productId", "frijol"}, {"quantity", 1}}})}});
        other(EventType::customerSaved,
              Json{{"customerId", "c1"}, {"name", "Rosa Pérez"}, {"creditLimit", 100000}});

        own("08:00", EventType::shiftOpened,
            Json{{"shiftId", "s1"}, {"cashierId", "ana"}, {"cashierName", "Ana"}, {"openingFloat", 50000}});
        own("08:05", EventType::inventoryMovement,
            Json{{"productId", "arroz"},
                 {"type", "in"},
                 {"quantity", 50},
                 {"unitCost", 1500},
                 {"reference", "purchase"}});
        own("08:10", EventType::inventoryMovement,
            Json{{"productId", "frijol"},
                 {"type", "in"},
                 {"quantity", 20},
                 {"unitCost", 2000},
                 {"reference", "transfer_in:b2:t7"}});
        own("08:15", EventType::inventoryMovement,
            Json{{"productId", "frijol"},
                 {"type", "transfer"},
                 {"quantity", 5},
                 {"reference", "transfer:b3:t8"}});
        const Event first = sale("09:00", "A-000001", "s1", saleLine("arroz", "Arroz 1 kg", 3, 2500), "cash");
        sale("09:10", "A-000002", "s1", saleLine("despensa", "Despensa", 1, 9000), "cash");
        Json onCredit =
            sale("09:20", "A-000003", "s1", saleLine("frijol", "Frijol 1 kg", 2, 3000), "credit").toJson();
        const Event fourth =
            sale("09:30", "A-000004", "s1", saleLine("arroz", "Arroz 1 kg", 2, 2500), "cash");
        own("09:40", EventType::saleVoided, Json{{"saleEventId", first.id().toStdString()}});
        own("09:50", EventType::saleRefunded,
            Json{{"saleEventId", fourth.id().toStdString()},
                 {"lines", Json::array({Json{{"productId", "arroz"}, {"quantity", 1}, {"amount", 2500}}})},
                 {"reason", "No era el que quería"},
                 {"cashAmount", 2500}});
        own("10:00", EventType::registerCashMovement,
            Json{{"shiftId", "s1"}, {"type", "withdrawal"}, {"amount", 3000}, {"reason", "gasto"}});
        own("10:10", EventType::registerCashMovement,
            Json{{"shiftId", "s1"},
                 {"type", "deposit"},
                 {"amount", 2000},
                 {"currency", "USD"},
                 {"reason", "cambio"}});
        own("10:20", EventType::creditPayment,
            Json{{"customerId", "c1"},
                 {"amount", 4000},
                 {"method", "cash"},
                 {"shiftId", "s1"},
                 {"allocations", Json::array({Json{{"saleEventId", onCredit["id"]}, {"amount", 4000}}})}});
        own("11:00", EventType::shiftClosed, Json{{"shiftId", "s1"}, {"countedCash", 62000}});
        own("12:00", EventType::shiftOpened,
            Json{{"shiftId", "s2"}, {"cashierName", "Ana"}, {"openingFloat", 30000}});
        sale("12:30", "A-000005", "s2", saleLine("frijol", "Frijol 1 kg", 1, 3000), "cash");
        own("13:00", EventType::shiftClosed, Json{{"shiftId", "s2"}, {"countedCash", 33000}});

        SyncClientHttp client(SyncServerAddress::parse(_server.base()), QStringLiteral("token"), _timers);
        waitForTask(client.push(_pushed));
    }

    // The business's settings as the owner saved them on another register: a grocery that keeps stock.
    Json keepsStock()
    {
        Json published;
        const EventRecorder capture = [this, &published](EventType type, Json payload,
                                                         const EventProjection &project) {
            published = payload;
            Event event = _others.makeAs(QStringLiteral("branch"), QStringLiteral("other"), type,
                                         std::move(payload), _day.clock.now());
            if (project) {
                project(event);
            }
            return event;
        };
        CurrencyCatalog formatting;
        TestRegisterDatabase scratch;
        BusinessSettingsRepository settings(scratch.database, capture, formatting, scratch.clock,
                                            scratch.ids);
        settings.migrate();
        BusinessSettings grocery =
            BusinessSettings::defaultsFor(BusinessType::grocery, QStringLiteral("Abarrotes"));
        grocery.inventoryEnabled = true;
        settings.save(grocery);
        return published;
    }

    Event own(const char *time, EventType type, const Json &payload)
    {
        _day.clock.set(Timestamp::parseIso(QStringLiteral("2026-03-02T%1:00.000Z").arg(QLatin1String(time))));
        _pushed.push_back(_day.record(type, payload));
        return _pushed.back();
    }

    Event sale(const char *time, const char *receipt, const char *shift, Json line, const char *method)
    {
        const qint64 total = line["unitPrice"].get<qint64>() * line["quantity"].get<qint64>();
        Json payload = salePayload(receipt, Json::array({std::move(line)}),
                                   Json::array({salePayment(method, total)}), total);
        payload["shiftId"] = shift;
        if (QByteArray(method) == "credit") {
            payload["customerId"] = "c1";
        }
        return own(time, EventType::saleRecorded, payload);
    }

    void other(EventType type, Json payload)
    {
        Event event =
            _others.makeAs(QStringLiteral("branch"), QStringLiteral("other"), type, std::move(payload),
                           Timestamp::parseIso(QStringLiteral("2026-03-01T12:00:00.000Z")));
        Json json = event.toJson();
        json["organizationId"] = "org";
        _server.addEvent(json);
    }

    FakeSyncServer _server;
    FakeTimerFactory _timers;
    TestRegisterDatabase _day;
    TestEvents _others;
    std::vector<Event> _pushed;
};

} // namespace

TEST_F(CloudRecoveryDayTest, aMissingDatabaseComesBackPageByPageWithTheDaysFiguresAndNumbersThatContinue)
{
    _server.setPageSize(4);
    TestRegisterDatabase after;
    PinHasher hasher(after.random, 2);
    const QString path = QDir(after.dir.path()).filePath(QStringLiteral("nueva/caja.db"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    std::vector<CloudRecoveryProgress> progress;
    const CloudRecoveryTarget target{_server.base(), _day.identity, QStringLiteral("token")};

    const CloudRecoveryReport report = waitForTask(recoverDatabaseFileFromCloud(
        path, target.recovery(_timers, ReplayTools{after.clock, after.ids, hasher}), after.clock,
        [&progress](const CloudRecoveryProgress &step) { progress.push_back(step); }));

    const int served = static_cast<int>(_server.events().size());
    EXPECT_EQ(served, 23) << "six from another register, seventeen of its own";
    EXPECT_EQ(report.events, served);
    EXPECT_TRUE(report.skipped.isEmpty()) << report.skipped.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(_server.recoverRequests(), 6) << "pages of four";
    std::vector<int> pages;
    for (const CloudRecoveryProgress &step : progress) {
        if (step.pages > 0 && (pages.empty() || pages.back() != step.pages)) {
            pages.push_back(step.pages);
        }
    }
    EXPECT_EQ(pages, (std::vector<int>{1, 2, 3, 4, 5, 6})) << "progress on every page";
    EXPECT_TRUE(QDir(after.dir.path()).entryList({QStringLiteral("*.danada-*")}, QDir::Files).isEmpty())
        << "nothing to set aside";

    // The rebuilt file opens as the register and reads through the stores the screens use.
    CurrencyCatalog currencies;
    std::unique_ptr<Register> reg =
        Register::open(path, std::make_unique<NoServerSyncClient>(), _day.identity,
                       RegisterContext{after.clock, after.ids, currencies, after.random});

    EXPECT_DOUBLE_EQ(reg->stock().quantity(QStringLiteral("arroz")), 47)
        << "50 bought, 3 + 2 sold and 2 in the kit, the void's 3 and the refund's 1 back";
    EXPECT_DOUBLE_EQ(reg->stock().quantity(QStringLiteral("frijol")), 11)
        << "20 received, 5 sent, 2 + 1 sold and 1 in the kit";
    EXPECT_DOUBLE_EQ(reg->stock().quantity(QStringLiteral("despensa")), 0)
        << "a kit holds no stock of its own";
    EXPECT_EQ(reg->stock().costFor(QStringLiteral("frijol")), 2000);

    const std::optional<Customer> rosa = reg->customers().findById(QStringLiteral("c1"));
    ASSERT_TRUE(rosa.has_value());
    EXPECT_EQ(rosa->balance, 2000) << "6,000 on credit less 4,000 paid";

    SaleHistoryRepository history(reg->database(), reg->recorder(), nullptr, QStringLiteral("MXN"));
    QStringList sales;
    for (const SaleRecord &record : history.search(SaleHistoryQuery{})) {
        sales << QStringLiteral("%1 %2%3%4")
                     .arg(record.receiptNumber)
                     .arg(record.total)
                     .arg(record.voidedAt ? QStringLiteral(" anulada") : QString())
                     .arg(record.hasRefunds() ? QStringLiteral(" devuelta") : QString());
    }
    EXPECT_EQ(sales.join(QLatin1Char('|')),
              QStringLiteral("A-000005 3000|A-000004 5000 devuelta|A-000003 6000|"
                             "A-000002 9000|A-000001 7500 anulada"));

    QStringList closes;
    {
        SQLite::Statement shifts(
            reg->database().connection(),
            "SELECT id || ' ' || opening_float || ' ' || expected_cash || ' ' || counted_cash"
            " || ' ' || difference || ' ' || closed_at FROM shifts ORDER BY opened_at");
        while (shifts.executeStep()) {
            closes << QString::fromStdString(shifts.getColumn(0).getString());
        }
    }
    EXPECT_EQ(closes.join(QLatin1Char('|')),
              QStringLiteral("s1 50000 62500 62000 -500 2026-03-02T11:00:00.000Z|"
                             "s2 30000 33000 33000 0 2026-03-02T13:00:00.000Z"))
        << "s1: float + sales 21,500 − void 7,500 − refund 2,500 − withdrawal 3,000 + payment 4,000";
    EXPECT_FALSE(reg->shifts().currentOpen().has_value());

    QStringList drawer;
    for (const CashMovement &movement : reg->cashMovements().ofShift(QStringLiteral("s1"))) {
        drawer << QStringLiteral("%1 %2").arg(movement.currency).arg(movement.amount);
    }
    drawer.sort();
    EXPECT_EQ(drawer, (QStringList{QStringLiteral("MXN 3000"), QStringLiteral("USD 2000")}));

    EXPECT_TRUE(reg->events().unsent().empty()) << "what came from the server is not sent again";
    EXPECT_EQ(reg->receipts().next(), QStringLiteral("A-000006"));
    reg->close();
}
