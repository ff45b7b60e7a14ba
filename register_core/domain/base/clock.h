#pragma once

#include "domain/base/timestamp.h"

// Where "now" comes from; tests hand in a clock they set by hand.
class Clock
{
public:
    virtual ~Clock();
    virtual Timestamp now() const = 0;
};

class SystemClock final : public Clock
{
public:
    Timestamp now() const override;
};
