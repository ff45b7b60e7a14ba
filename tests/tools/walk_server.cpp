// A business's server on 127.0.0.1 for walking the real register by hand: the sync endpoints, the
// services of the counter and the invoicing settings on one port, with two enrolled registers (a
// change made on one is pulled by the other). It
// prints what the enrolment form needs and, while it runs, keeps the events and service
// operations it received in JSON files beside the settings, so a walk can be checked with any
// reader. Ends on Ctrl+C.
//
//   lumaro_walk_server [OUTPUT_FOLDER] [SETTINGS.json]
//
// The settings file, all keys optional: "invoicing" (the answer of the register settings, 404
// without it), "catalog" and "quote" (the counter services), "statuses" (what the first operation
// answers, one status per submit or check, the last one staying), "intelligence", "session" (the
// owner sign-in's answer body, given with 200), "port" (to come back where a register knows it),
// "refuse" (event types and 1-based places among the new events each register pushes, as in
// ["sale.voided", 3]: those events are answered in the push reply's "rejected" for good and never
// stored), "fill" (a number of sales of register 2, all of one product, served as if it had pushed
// them: a long log for a rebuild to take its time over).
// The events of an earlier run in OUTPUT_FOLDER are served again (and "fill" adds nothing then).

#include "domain/base/json.h"
#include "domain/base/timestamp.h"
#include "support/fake_services_server.h"
#include "support/fake_sync_server.h"
#include "support/sale_payloads.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

namespace {

std::atomic<bool> stopping{false};

const char *defaultSettings = R"({
  "invoicing": {"enabled": true, "ticketLegend": "Solicita tu factura con el folio {folio}"},
  "catalog": {"balance": 150000, "products": [
    {"code": "TEL20", "kind": "topup", "carrier": "Telcel", "name": "Telcel $20", "amount": 2000},
    {"code": "TEL100", "kind": "topup", "carrier": "Telcel", "name": "Telcel $100", "amount": 10000},
    {"code": "XBOX", "kind": "pin", "carrier": "Xbox", "name": "Xbox $300", "amount": 30000},
    {"code": "CFE", "kind": "bill_payment", "carrier": "Luz", "name": "CFE", "customerFee": 1200,
     "minAmount": 100, "maxAmount": 500000, "supportsQuote": true,
     "reference": {"label": "Número de servicio", "pattern": "^[0-9]{12}$",
                   "hint": "Los 12 dígitos sobre el código de barras"}}
  ]},
  "quote": {"supported": true, "amount": 48350, "holder": "JUAN PEREZ", "dueDate": "2026-12-30"},
  "statuses": ["in_doubt", "approved"],
  "session": {"organizationId": "org-walk", "role": "owner"}
})";

void writeJson(const std::filesystem::path &path, const Json &value)
{
    const std::filesystem::path partial = path.string() + ".part";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out << dumpJson(value);
    }
    std::filesystem::rename(partial, path);
}

// Picks the events the "refuse" setting names, by type or by place.
bool isRefused(const Json &refuse, const Json &event, int position)
{
    return std::any_of(refuse.begin(), refuse.end(), [&](const Json &which) {
        return which.is_number_integer() ? which.get<int>() == position : which == event.at("type");
    });
}

// Register 2's event at `sequence`, a minute after the one before.
Json secondRegisterEvent(int sequence, const char *type, Json payload)
{
    char id[32];
    std::snprintf(id, sizeof id, "01JFWA1KF0%016d", sequence);
    const Timestamp at = Timestamp::parseIso(QStringLiteral("2026-11-01T14:00:00.000Z"))
                             .plusSeconds(static_cast<qint64>(sequence) * 60);
    return Json{{"id", id},
                {"type", type},
                {"organizationId", "org-walk"},
                {"branchId", "branch-walk"},
                {"registerId", "reg-walk-2"},
                {"userId", "user-walk"},
                {"source", "register"},
                {"sequence", sequence},
                {"occurredAt", at.toIso().toStdString()},
                {"payload", std::move(payload)}};
}

void fill(FakeSyncServer &sync, int sales)
{
    sync.addEvent(secondRegisterEvent(1, "product.saved",
                                      Json{{"productId", "walk-fill"},
                                           {"code", "7500000000017"},
                                           {"description", "Refresco de la otra caja"},
                                           {"price", 1800},
                                           {"cost", 1100}}));
    for (int n = 1; n <= sales; ++n) {
        char receipt[16];
        std::snprintf(receipt, sizeof receipt, "CW2-%06d", n);
        sync.addEvent(secondRegisterEvent(
            n + 1, "sale.recorded",
            salePayload(receipt, Json::array({saleLine("walk-fill", "Refresco de la otra caja", 1, 1800)}),
                        Json::array({salePayment("cash", 1800)}), 1800)));
    }
}

} // namespace

int main(int argc, char **argv)
{
    const std::filesystem::path folder = argc > 1 ? argv[1] : ".";
    Json settings = parseJson(defaultSettings);
    if (argc > 2) {
        std::ifstream in(argv[2], std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        const Json given = parseJson(text.str());
        for (const auto &[key, value] : given.items()) {
            settings[key] = value;
        }
    }
    std::filesystem::create_directories(folder);

    FakeServicesServer services;
    FakeSyncServer sync;
    sync.stop();
    sync.addRoutes([&services](httplib::Server &server) { services.routeOn(server); });
    sync.start();
    if (settings.contains("port")) {
        sync.listenOn(settings["port"].get<int>());
    }
    // A server started again over the same folder still holds what it was sent (the register
    // would not send it twice).
    if (std::ifstream kept(folder / "events.json", std::ios::binary); kept) {
        std::stringstream text;
        text << kept.rdbuf();
        const Json events = parseJson(text.str());
        for (const Json &event : events) {
            sync.addEvent(event);
        }
    } else if (settings.contains("fill")) {
        fill(sync, settings["fill"].get<int>());
    }
    if (settings.contains("refuse")) {
        sync.refuseWhere([refuse = settings["refuse"]](
                             const Json &event, int position) { return isRefused(refuse, event, position); },
                         "El servidor del negocio no acepta esta operación.");
    }

    sync.addToken("walk-token-0001", "reg-walk-1");
    sync.addToken("walk-token-0002", "reg-walk-2");
    sync.keepStreamsAlive(std::chrono::seconds(5));
    if (settings.contains("invoicing")) {
        sync.setInvoicingSettings(settings["invoicing"]);
    }
    if (settings.contains("catalog")) {
        services.setCatalog(settings["catalog"]);
    }
    if (settings.contains("quote")) {
        services.setQuote(settings["quote"]);
    }
    if (settings.contains("statuses")) {
        services.scriptNextOperation(settings["statuses"].get<std::vector<std::string>>());
    }
    if (settings.contains("intelligence")) {
        sync.setIntelligence(settings["intelligence"]);
    }
    if (settings.contains("session")) {
        sync.answerSession(200, dumpJson(settings["session"]));
    }

    std::cout << "server:       " << sync.base().toStdString() << "\n"
              << "organization: org-walk\nbranch:       branch-walk\nuser:         user-walk\n"
              << "register 1:   token walk-token-0001, register reg-walk-1, prefix CW1\n"
              << "register 2:   token walk-token-0002, register reg-walk-2, prefix CW2\n"
              << "events and operations in " << std::filesystem::absolute(folder).string() << std::endl;

    std::signal(SIGINT, [](int) { stopping = true; });
    std::signal(SIGTERM, [](int) { stopping = true; });
    std::size_t written = 0;
    std::size_t writtenSubmits = 0;
    while (!stopping) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const std::vector<Json> events = sync.events();
        if (events.size() != written) {
            writeJson(folder / "events.json", Json(events));
            written = events.size();
            std::cout << written << " events" << std::endl;
        }
        const std::vector<Json> submits = services.submits();
        if (submits.size() != writtenSubmits) {
            writeJson(folder / "service-submits.json", Json(submits));
            writtenSubmits = submits.size();
            std::cout << writtenSubmits << " service submits" << std::endl;
        }
    }
    sync.stop();
    return 0;
}
