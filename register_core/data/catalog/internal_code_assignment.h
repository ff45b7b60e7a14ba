#pragma once

#include "data/events/events_types.h"
#include "domain/catalog/product.h"

#include <vector>

class CatalogSqlite;
class EventLog;
class InternalBarcodes;

// Gives the products the next internal codes in their order and saves each one as the product
// form does, before the next: a failure keeps the products saved before it. Returns the products
// as the catalogue keeps them; throws StateError when the codes run out, before anything is saved,
// and when the catalogue keeps a newer save of a product than this one, recording nothing for it.
std::vector<Product> assignInternalCodes(const InternalBarcodes &codes, const std::vector<Product> &products,
                                         EventLog &log, CatalogSqlite &catalog, const EventRecorder &record);
