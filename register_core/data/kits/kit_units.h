#pragma once

#include "data/stock/stock_sqlite.h"

class CatalogSqlite;
class KitRepository;

// What one sold unit of a catalogue product takes off the shelf: the components of its active kit
// that the catalogue holds, or the product itself. Both stores must outlive the function.
UnitsPerSold unitsPerSold(CatalogSqlite &catalog, KitRepository &kits);
