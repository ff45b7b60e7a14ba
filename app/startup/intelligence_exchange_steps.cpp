#include "startup/intelligence_exchange_steps.h"

#include "data/events/store_projections.h"
#include "data/intelligence/sales_intelligence_store.h"
#include "data/intelligence/sales_intelligence_sync.h"
#include "data/intelligence/si_actions.h"
#include "domain/base/clock.h"
#include "domain/base/errors.h"
#include "domain/cash/currency_catalog.h"
#include "net/timer_factory.h"
#include "session/register.h"
#include "session/register_groups.h"

#include <QDateTime>
#include <QLoggingCategory>
#include <qcoro/qcorotimer.h>

#include <chrono>
#include <memory>

namespace {

Q_LOGGING_CATEGORY(afterPullLog, "lumaro.intelligence.afterpull")

// What the steps of one pass share: the inputs, the pass's time and its one client.
struct AfterPullPass
{
    explicit AfterPullPass(SiAfterPullInputs given)
        : inputs(std::move(given))
        , now(inputs.reg.clock().now().toDateTime().toLocalTime())
    {
    }

    SalesIntelligenceSync &client()
    {
        if (!sync) {
            Register &reg = inputs.reg;
            sync = std::make_unique<SalesIntelligenceSync>(
                reg.intelligence(), inputs.address, inputs.token, inputs.timers,
                SiOwnIdentity{myBranchId(reg.branches(), reg.identity().branchId),
                              reg.identity().registerId});
        }
        return *sync;
    }

    SiActions actions() { return SiActions(siActionStoresOf(inputs.reg), SiRights::decide); }
    // False once synchronisation stopped or the register closed: nothing of it may be touched then.
    bool isCurrent() const { return !inputs.isCurrent || inputs.isCurrent(); }

    SiAfterPullInputs inputs;
    QDateTime now;
    std::unique_ptr<SalesIntelligenceSync> sync;
};

QCoro::Task<> nothing()
{
    co_return;
}

// A backlog of decisions to measure would hold the interface for a second or more at once; the
// register may close in a turn between two slices, and then nothing of the judging runs again.
QCoro::Task<> judgeOutcomes(std::shared_ptr<AfterPullPass> pass)
{
    if (!pass->inputs.judgeOutcomes) {
        co_return;
    }
    const SiJudgingSlice next = pass->inputs.judgeOutcomes(pass->now);
    while (next()) {
        QCoro::Task<> turn = QCoro::sleepFor(std::chrono::milliseconds(0));
        co_await std::move(turn);
        if (!pass->isCurrent()) {
            co_return;
        }
    }
}

QCoro::Task<> exchange(std::shared_ptr<AfterPullPass> pass)
{
    QCoro::Task<SiExchangeReport> running = pass->client().run(pass->now);
    co_await std::move(running);
}

// The gathering needs the engine to have learned the sales history. Asked for at once it learns it
// all in one hold of the interface (a second or more on a big shop, the first pull after the
// program started): it is learned in shares in the background instead, or the load already running
// is waited for. A load that failed is left to the gathering, which tries once more. False when the
// register went away.
QCoro::Task<bool> engineLearned(std::shared_ptr<AfterPullPass> pass)
{
    for (bool asked = false; !pass->inputs.reg.intelligence().isLoaded();) {
        SalesIntelligenceStore &store = pass->inputs.reg.intelligence();
        if (store.isLoading()) {
            QCoro::Task<> wait = QCoro::sleepFor(std::chrono::milliseconds(10));
            co_await std::move(wait);
        } else if (asked) {
            break;
        } else {
            asked = true;
            QCoro::Task<> loading =
                store.loadInBackground(pass->inputs.reg.currencyCatalog().primary().code, {});
            co_await std::move(loading);
        }
        if (!pass->isCurrent()) {
            co_return false;
        }
    }
    co_return true;
}

// Gathering the pending suggestions at once would hold the interface for a second or more on a big
// shop: they are gathered into the register's memo one source at a time, the event loop having its
// turn between two, and the approval and the snapshot then read the memo. An event recorded meanwhile
// expires the list, so it is gathered again, a few times at most. False when the register went away.
QCoro::Task<bool> gatherInSlices(std::shared_ptr<AfterPullPass> pass)
{
    QCoro::Task<bool> learning = engineLearned(pass);
    if (!co_await std::move(learning)) {
        co_return false;
    }
    constexpr int attempts = 3;
    for (int attempt = 0; attempt < attempts && !pass->actions().pendingHolds(pass->now); ++attempt) {
        SiPendingGathering gathering = pass->actions().beginGathering(pass->now);
        while (pass->actions().gatherNext(gathering)) {
            QCoro::Task<> turn = QCoro::sleepFor(std::chrono::milliseconds(0));
            co_await std::move(turn);
            if (!pass->isCurrent()) {
                co_return false;
            }
        }
        pass->actions().keepGathered(std::move(gathering));
    }
    co_return true;
}

QCoro::Task<> approve(std::shared_ptr<AfterPullPass> pass)
{
    QCoro::Task<bool> gathering = gatherInSlices(pass);
    if (co_await std::move(gathering)) {
        pass->actions().autoApprove(pass->now);
    }
}

QCoro::Task<> postSnapshot(std::shared_ptr<AfterPullPass> pass)
{
    // The approval's decisions expired the list it read.
    QCoro::Task<bool> gathering = gatherInSlices(pass);
    if (!co_await std::move(gathering)) {
        co_return;
    }
    const SiSnapshot snapshot = pass->actions().snapshot(pass->now, pass->inputs.learn);
    if (snapshot.skipped > 0) {
        qCWarning(afterPullLog) << "ventas ilegibles omitidas de la instantánea:" << snapshot.skipped;
    }
    QCoro::Task<bool> posting = pass->client().postSnapshot(snapshot.body);
    co_await std::move(posting);
}

QCoro::Task<bool> switchAutonomy(Register *reg, SyncServerAddress address, QString token, bool on)
{
    if (!reg->isOpen()) {
        co_return false;
    }
    QtTimerFactory timers;
    SalesIntelligenceSync sync(
        reg->intelligence(), address, std::move(token), timers,
        SiOwnIdentity{myBranchId(reg->branches(), reg->identity().branchId), reg->identity().registerId});
    QCoro::Task<bool> asking = sync.setAutonomy(on);
    co_return co_await std::move(asking);
}

} // namespace

QCoro::Task<SiAfterPullReport> runGuardedSteps(std::vector<SiAfterPullStep> steps)
{
    SiAfterPullReport report;
    bool first = true;
    for (const SiAfterPullStep &step : steps) {
        // A step that ends without waiting (nothing to post) would run on into the next one's first
        // slice in one hold of the interface: the event loop turns between two steps.
        if (!first) {
            QCoro::Task<> turn = QCoro::sleepFor(std::chrono::milliseconds(0));
            co_await std::move(turn);
        }
        first = false;
        try {
            QCoro::Task<> running = step.run();
            co_await std::move(running);
        } catch (const std::exception &error) {
            qCWarning(afterPullLog) << "paso" << step.code << "falló:" << error.what();
            report.failed.push_back(step.code);
        } catch (...) {
            qCWarning(afterPullLog) << "paso" << step.code << "falló sin explicación";
            report.failed.push_back(step.code);
        }
    }
    co_return report;
}

std::vector<SiAfterPullStep> siAfterPullSteps(SiAfterPullInputs inputs)
{
    auto pass = std::make_shared<AfterPullPass>(std::move(inputs));
    // Each step first checks that the register it works on is still open and synchronised.
    const auto step = [pass](QString code, QCoro::Task<> (*work)(std::shared_ptr<AfterPullPass>)) {
        return SiAfterPullStep{std::move(code), [pass, work]() -> QCoro::Task<> {
                                   if (!pass->isCurrent()) {
                                       return nothing();
                                   }
                                   return work(pass);
                               }};
    };
    return {step(QStringLiteral("si-resultados"), judgeOutcomes),
            step(QStringLiteral("si-intercambio"), exchange), step(QStringLiteral("si-aprobacion"), approve),
            step(QStringLiteral("si-instantanea"), postSnapshot)};
}

SiJudgingSlice siRegisterJudging(Register &reg, const QDateTime &now)
{
    auto pass =
        std::make_shared<SiOutcomesPass>(SalesIntelligenceStore::beginOutcomes(Timestamp::fromDateTime(now)));
    return [&reg, pass] {
        if (reg.intelligence().outcomesNext(*pass)) {
            return true;
        }
        if (!pass->outcomes.failed.empty()) {
            QStringList names;
            for (const std::string &name : pass->outcomes.failed) {
                names.push_back(QString::fromStdString(name));
            }
            throw StateError(QStringLiteral("no se pudo medir: %1").arg(names.join(QStringLiteral(", "))));
        }
        return false;
    };
}

std::function<QCoro::Task<bool>(bool on)> siAutonomySwitch(Register &reg, const QString &serverUrl,
                                                           const QString &token)
{
    if (token.isEmpty()) {
        return {};
    }
    try {
        SyncServerAddress address = SyncServerAddress::parse(serverUrl);
        return [&reg, address = std::move(address), token](bool on) {
            return switchAutonomy(&reg, address, token, on);
        };
    } catch (const ArgumentError &) {
        return {};
    }
}
