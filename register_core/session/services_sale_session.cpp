/*
 * Assembles the services sale from parts it owns and parts it borrows from the register. The
 * borrowed stores are reached by reference, so the session must not be used once the register is
 * closed.
 */
#include "session/services_sale_session.h"

#include "data/cash/cash_movement_book.h"
#include "data/database/app_database.h"
#include "data/events/event_log.h"
#include "data/services_sale/service_operation_store.h"
#include "data/services_sale/services_api.h"
#include "data/services_sale/services_sale_service.h"
#include "data/settings/business_settings_repository.h"
#include "data/shifts/shift_repository.h"
#include "domain/base/random_source.h"
#include "session/register.h"

// Members are built in their declared order and destroyed in reverse, so the service goes before
// the objects it was given. Reading `cashMovements` also makes that late store.
ServicesSaleSession::ServicesSaleSession(Register &reg, std::unique_ptr<ServicesApi> api)
    : _api(std::move(api))
    , _random(std::make_unique<SecureRandomSource>())
    , _store(std::make_unique<ServiceOperationStore>(reg.database().connection(), reg.clock()))
    , _cash(std::make_unique<CashMovementBook>(reg.cashMovements(), reg.recorder()))
{
    EventLog &log = reg.eventLog();
    ShiftRepository &shifts = reg.shifts();
    // The lambdas below refer to the register's stores, not to these locals, and read them at each
    // call: a shift opened later is seen, and missing settings count as a default
    // `BusinessSettings`.
    const BusinessSettingsRepository &settings = reg.settings();
    _service = std::make_unique<ServicesSaleService>(ServicesSaleParts{
        .api = *_api,
        .store = *_store,
        .cash = *_cash,
        .record = reg.recorder(),
        .together = [&log](const std::function<void()> &work) { log.recordTogether(work); },
        .currentShift = [&shifts]() -> std::optional<QString> {
            if (const std::optional<Shift> shift = shifts.currentOpen()) {
                return shift->id;
            }
            return std::nullopt;
        },
        .shiftsInUse = [&settings] { return settings.read().value_or(BusinessSettings{}).shiftsEnabled; },
        .clock = reg.clock(),
        .random = *_random,
    });
}

// Defined here because `unique_ptr` needs the complete types, which the header only declares.
ServicesSaleSession::~ServicesSaleSession() = default;
