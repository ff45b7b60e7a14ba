#pragma once

#include <QString>

#include <exception>
#include <optional>
#include <vector>

enum class SyncOutcome { upToDate, uploaded, alreadyRunning, offline, invalidKey, serverFault };

// What one sync run did, told to the cashier in one message.
struct SyncReport
{
    SyncOutcome outcome = SyncOutcome::upToDate;
    qint64 uploaded = 0;
    // Refused for good during this run.
    qint64 failed = 0;
    qint64 pending = 0;
    // Every unsent event refused for good, when the caller knows it.
    qint64 stuck = 0;
    // The text form of the error that decided the outcome, for support.
    std::optional<QString> detail;

    // The decisive error is the first authentication failure, else the first server error, else
    // the first error of any kind.
    static SyncReport from(const std::vector<std::exception_ptr> &errors, qint64 pending, qint64 failed,
                           qint64 uploaded, qint64 stuck = 0);

    // A run asked for while another one is in progress: it does nothing.
    static SyncReport alreadyRunning(qint64 pending);

    QString message() const;
};
