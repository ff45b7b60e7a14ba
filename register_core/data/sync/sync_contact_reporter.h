#pragma once

#include <exception>

// Hears how each push went, so that the register knows whether the server can be reached.
class SyncContactReporter
{
public:
    virtual ~SyncContactReporter() = default;

    virtual void reportContact() = 0;
    virtual void reportFailure(std::exception_ptr error) = 0;
};
