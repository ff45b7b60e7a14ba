#pragma once

#include "data/events/events_types.h"

class CatalogSqlite;
class EventLog;

// One commit for many product saves: the events of the run commit together, and the catalogue's
// listeners hear of the whole run once, when it is over.
EventUnit catalogBatch(EventLog &log, CatalogSqlite &catalog);
