#pragma once

#include "data/intelligence/si_action_stores.h"

#include <vector>

class Register;

// The register's own producers of findings, in the order the pending list gathers them: the
// engine's over the store's view of the catalogue, then the operational ones (cashiers, credit,
// customers, the peak hour), then the store's detectors over suppliers, counts, promotions and
// hours. Each is guarded: one that fails is logged and gives nothing, so the others still show.
std::vector<SiInsightSource> siInsightSourcesOf(Register &reg);
