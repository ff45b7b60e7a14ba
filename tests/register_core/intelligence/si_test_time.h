#pragma once

#include "intelligence/si_calendar.h"

// Instants for the engine's tests, written as a UTC calendar date and clock.
inline SiInstant utcAt(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    return SiInstant{std::chrono::days{daysFromCivil(year, month, day)} + std::chrono::hours{hour}
                     + std::chrono::minutes{minute} + std::chrono::seconds{second}};
}
