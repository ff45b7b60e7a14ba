#pragma once

#include "domain/base/json.h"

#include <QDateTime>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <vector>

// One approved decision whose effect was measured, as the server reads it.
struct SiMeasuredDecision
{
    QString key;
    // Centavos.
    qint64 value = 0;
    bool conclusive = false;
};

// What the learning steps hand the snapshot: the markdown experiments judged so far and the
// measured decisions, newest first.
struct SiSnapshotLearning
{
    int experimentsEvaluated = 0;
    int experimentsSucceeded = 0;
    std::vector<SiMeasuredDecision> measured;
};

// Judges what is due at the local time given and reads the results back.
using SiSnapshotLearner = std::function<SiSnapshotLearning(const QDateTime &now)>;

// The body posted to the server, and how many stored sales were passed over as unreadable.
struct SiSnapshot
{
    Json body;
    int skipped = 0;
};
