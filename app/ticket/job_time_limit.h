#pragma once

#include <qcoro/qcorotask.h>

#include <chrono>
#include <stdexcept>

class TimerFactory;

// The wait for a print job ran out. The job itself may still be running and may still print.
class JobTimedOut : public std::runtime_error
{
public:
    JobTimedOut()
        : std::runtime_error("print job timed out")
    {
    }
};

// Waits for the job at most `limit`, then throws JobTimedOut; the job's own error otherwise
// passes through. The job keeps running on its own after a time-out: nothing can call back
// bytes a printer or a spooler already took.
QCoro::Task<> withTimeLimit(QCoro::Task<> job, TimerFactory &timers, std::chrono::milliseconds limit);
