#pragma once

#include "data/events/events_types.h"

class CatalogSqlite;

// Records one event of this register and applies it to the catalogue in the same unit; returns the
// recorded event, numbered and not yet sent.
using CatalogRecorder = std::function<Event(EventType type, Json payload)>;

// The catalogue tools' recorder over the register's own recorder. The catalogue must outlive it.
CatalogRecorder catalogRecorder(EventRecorder record, CatalogSqlite &catalog);
