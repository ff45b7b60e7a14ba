#pragma once

#include "session/register.h"

#include <vector>

// The appliers of pulled events over the register's stores, in order: the business dispatcher
// (each event type to the store that owns its records), then the stock applier.
std::vector<PullApplier> registerPullAppliers(Register &reg);
