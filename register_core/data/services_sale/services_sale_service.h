#pragma once

#include "data/events/events_types.h"
#include "data/services_sale/service_types.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

class CashMovementBook;
class Clock;
class RandomSource;
class ServiceOperationStore;
class ServicesApi;

// What the services sale works with; the session builds it for the open register.
struct ServicesSaleParts
{
    ServicesApi &api;
    ServiceOperationStore &store;
    // The deposit and its register.cash_movement event, written together.
    CashMovementBook &cash;
    EventRecorder record;
    // Runs the recording of one approval as one unit of the log.
    EventUnit together;
    // The id of the open shift, none when no shift is open.
    std::function<std::optional<QString>()> currentShift;
    // Whether the shop works with shifts; without them a service sells with no shift, as a sale does.
    std::function<bool()> shiftsInUse;
    const Clock &clock;
    // Draws the random part of operation ids.
    RandomSource &random;
};

// Top-ups, PINs and bill payments sold through the server. Every operation is journalled before it
// is sent and is only ever resent or asked about under its own id; an approval puts its cash in
// the drawer and its sale in the log exactly once, together: never a sale without its cash. Sends and checks
// of one id never overlap: a second one waits until the first has applied its answer.
class ServicesSaleService final : public QObject
{
    Q_OBJECT

public:
    explicit ServicesSaleService(ServicesSaleParts parts);

    QCoro::Task<ServiceCatalog> loadCatalog();
    // False when the register has no server: nothing can be sold through it until one is linked.
    bool hasServer() const;
    QCoro::Task<BillQuote> quote(ServiceProduct product, QString reference);
    // Throws StateError without journalling anything when the shop works with shifts and none is open.
    QCoro::Task<ServiceOperation> request(ServiceProduct product, QString reference,
                                          std::optional<qint64> amount = std::nullopt,
                                          std::optional<qint64> customerFee = std::nullopt);
    QCoro::Task<ServiceOperation> retry(QString id);
    QCoro::Task<ServiceOperation> check(QString id);
    std::vector<StoredOperation> unresolved();
    // Approved operations whose cash waits for a shift to go into: learned while none was open.
    std::vector<StoredOperation> awaitingDeposit();
    // Finishes the recording of approved operations that stopped half-way or waited for a shift;
    // returns how many were recorded.
    int completeRecordings();
    // Once the customer has the PIN, the journal keeps only its last four characters.
    void maskStoredPin(const QString &id);

    static std::optional<QString> validatePhones(const QString &phone, const QString &again);
    static std::optional<QString> validateBill(const ServiceProduct &product, const QString &reference,
                                               std::optional<qint64> amount);

    static inline const QString noShiftMessage = QStringLiteral("Abre un turno para cobrar servicios");

signals:
    void idReleased(const QString &id);

private:
    enum class Step { send, check };
    // Runs the step once every earlier send or check of the same id has applied its answer.
    QCoro::Task<ServiceOperation> oneAtATime(QString id, Step step);
    QCoro::Task<> acquire(QString id);
    void release(const QString &id);
    QCoro::Task<ServiceOperation> send(QString id);
    QCoro::Task<ServiceOperation> checkHeld(QString id);
    StoredOperation storedOrThrow(const QString &id);
    ServiceOperation apply(const ServiceOperation &answer);
    // Whether the operation is recorded now; an approval whose cash has no open shift to go into
    // waits, sale and all, for the next one, unless the shop works without shifts.
    bool recordApproval(const ServiceOperation &answer);
    void requireShift() const;

    ServicesSaleParts _parts;
    QSet<QString> _inFlight;
};

// The view of a journal row when the server gave no usable answer.
ServiceOperation localViewOf(const StoredOperation &row, OperationStatus status, const QString &message);
