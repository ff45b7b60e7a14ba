/*
 * Wires the services sale to a test shop, with its HTTP client pointed at the fake server. The
 * service reaches the shop through lambdas that read the register at each call, so a test may
 * open, close or switch off shifts between steps. Sales are recorded through one of these lambdas,
 * while deposits go through the cash book, which has the shop's own recorder. No shift is open
 * until openShift runs. Tests read the results back with plain SQL through column.
 */
#pragma once

#include "data/cash/cash_movement_book.h"
#include "data/database/app_database.h"
#include "data/events/event_log.h"
#include "data/services_sale/http_services_api.h"
#include "data/services_sale/service_operation_store.h"
#include "data/services_sale/services_sale_service.h"
#include "data/shifts/shift_repository.h"
#include "support/fake_services_server.h"
#include "support/fake_timers.h"
#include "support/shop_register.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <string>
#include <vector>

// A shop with an open shift whose services sale talks to a fake server on 127.0.0.1; the
// recording of sales can be told to fail.
struct ServicesSaleFixture
{
    ServicesSaleFixture()
        : api(SyncServerAddress::parse(server.base()), QStringLiteral("secreto"), timers)
        , store(shop.reg->database().connection(), shop.clock)
        , cash(shop.reg->cashMovements(), shop.reg->recorder())
        , service(ServicesSaleParts{
              .api = api,
              .store = store,
              .cash = cash,
              .record =
                  [this](EventType type, Json payload, const EventProjection &project) {
                      // Only the sale event is made to fail, and each failure uses up one: with
                      // failSales at 1 the first sale throws and the next is recorded.
                      if (type == EventType::serviceSold && failSales > 0) {
                          --failSales;
                          throw std::runtime_error("disco lleno");
                      }
                      return shop.reg->record(type, std::move(payload), project);
                  },
              .together =
                  [this](const std::function<void()> &work) { shop.reg->eventLog().recordTogether(work); },
              .currentShift = [this]() -> std::optional<QString> {
                  if (const std::optional<Shift> shift = shop.reg->shifts().currentOpen()) {
                      return shift->id;
                  }
                  return std::nullopt;
              },
              .shiftsInUse =
                  [this] { return shop.reg->settings().read().value_or(BusinessSettings{}).shiftsEnabled; },
              .clock = shop.clock,
              .random = random,
          })
    {
    }

    // Overwrites shiftId, so a test that opens a second shift must copy the first id beforehand.
    void openShift() { shiftId = shop.reg->shifts().open(shop.owner.id, shop.owner.name, 50000).id; }
    // The shop switches "Turnos y corte" off in its modules.
    void switchShiftsOff()
    {
        // The saved settings are read whole so that saving them back changes just this switch.
        // They must already exist.
        BusinessSettings settings = *shop.reg->settings().read();
        settings.shiftsEnabled = false;
        shop.reg->settings().save(settings);
    }

    // Amounts are in hundredths: 10000 goes with the $100 in the name, which stays the same
    // whatever amount is passed.
    static ServiceProduct topup(qint64 amount = 10000)
    {
        ServiceProduct product;
        product.code = QStringLiteral("TELCEL100");
        product.kind = ServiceKind::topup;
        product.carrier = QStringLiteral("Telcel");
        product.name = QStringLiteral("Telcel $100");
        product.amount = amount;
        return product;
    }

    // Has no amount of its own; the caller passes one, and minAmount and maxAmount bound it.
    static ServiceProduct bill()
    {
        ServiceProduct product;
        product.code = QStringLiteral("CFE");
        product.kind = ServiceKind::billPayment;
        product.carrier = QStringLiteral("Luz");
        product.name = QStringLiteral("CFE");
        product.label = QStringLiteral("Número de servicio");
        product.pattern = QStringLiteral("^[0-9]{12}$");
        product.minAmount = 100;
        product.maxAmount = 500000;
        return product;
    }

    // Gives the first column of each row as text, so a count of zero is "0". SQL NULL becomes the
    // word "NULL", which lets a test compare it like any other value.
    std::vector<std::string> column(const std::string &sql)
    {
        SQLite::Statement query(shop.reg->database().connection(), sql);
        std::vector<std::string> values;
        while (query.executeStep()) {
            values.push_back(query.getColumn(0).isNull() ? std::string("NULL")
                                                         : query.getColumn(0).getString());
        }
        return values;
    }
    std::vector<std::string> soldPayloads()
    {
        return column("SELECT payload FROM events WHERE type = 'service.sold'");
    }
    // Each row reads like "10000 Telcel $100 · 5512345678".
    std::vector<std::string> deposits()
    {
        return column(
            "SELECT amount || ' ' || counterparty FROM cash_movements WHERE reason = 'service_sale'");
    }

    // Members are built in this order, whatever the initialiser list says: the server exists
    // before api takes its base address, and the shop before store and cash use its connection.
    // Destruction runs backwards, so service goes before the things its lambdas use.
    ShopRegister shop;
    FakeServicesServer server;
    FakeTimerFactory timers;
    SecureRandomSource random;
    HttpServicesApi api;
    ServiceOperationStore store;
    CashMovementBook cash;
    int failSales = 0;
    ServicesSaleService service;
    QString shiftId;
};
