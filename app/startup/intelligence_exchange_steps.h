#pragma once

#include "data/intelligence/si_snapshot.h"
#include "data/sync/sync_server_address.h"

#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <vector>

class Register;
class TimerFactory;

// One step of the sales-intelligence sequence after a full pull, known in the log by its code.
struct SiAfterPullStep
{
    QString code;
    std::function<QCoro::Task<>()> run;
};

// The codes of the steps that failed in one pass, in order.
struct SiAfterPullReport
{
    QStringList failed;
};

// Runs the steps in order. Each is guarded at its top: one that fails is logged under its code and
// the next one runs all the same, so a fault in one never keeps the approval or the snapshot back.
QCoro::Task<SiAfterPullReport> runGuardedSteps(std::vector<SiAfterPullStep> steps);

// One slice of the learning loop's judging; true while slices are left. Throws when the judging
// failed.
using SiJudgingSlice = std::function<bool()>;

struct SiAfterPullInputs
{
    Register &reg;
    SyncServerAddress address;
    QString token;
    TimerFactory &timers;
    // False once synchronisation stopped or the register closed: no step starts after that.
    std::function<bool()> isCurrent;
    // Judges the finished markdown experiments and measures past decisions, first of all, a slice at
    // a time with the event loop's turn between two; none while the register has nothing to judge.
    std::function<SiJudgingSlice(const QDateTime &now)> judgeOutcomes{};
    // Hands the snapshot what was judged and measured; none sends it empty.
    SiSnapshotLearner learn{};
};

// The sequence after each full pull: outcomes judged, the exchange with the server, the automatic
// approval, then the snapshot built and posted, all at the local time the pass started.
std::vector<SiAfterPullStep> siAfterPullSteps(SiAfterPullInputs inputs);

// The register's learning loop at the local time `now`, a slice at a time: experiments judged,
// expiry calibrated, decisions measured. The last slice throws when a step failed, naming it. Each
// slice uses `reg`: the caller runs the next one only while the register is open.
SiJudgingSlice siRegisterJudging(Register &reg, const QDateTime &now);

// The autonomy switch of the suggestions screen: asks the server and stores the access it answers;
// true when the server took the change. None without a token or with an address the register refuses.
std::function<QCoro::Task<bool>(bool on)> siAutonomySwitch(Register &reg, const QString &serverUrl,
                                                           const QString &token);
