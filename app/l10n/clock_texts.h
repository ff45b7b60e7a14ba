#pragma once

#include "domain/base/timestamp.h"

#include <QString>

// "8:05 a. m.": the 12-hour clock the rail and the lists share.
QString clock12(int hour, int minute);

// "3 mar · 12:05 a. m.": the local date and time of a row in the module lists.
QString listDate(const Timestamp &time);
