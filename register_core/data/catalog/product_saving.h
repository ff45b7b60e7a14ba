#pragma once

#include "data/departments/product_saver.h"
#include "data/events/events_types.h"

#include <optional>

class CatalogSqlite;
class EventLog;
struct Product;
struct ProductDraft;

// The one road by which a product screen saves a draft. It records `product.saved` and, when an
// existing product's selling or wholesale price changes, `product.branch_price`: a price edited at
// a register becomes its branch's price while the catalogue-wide price stays as it was. Each
// event is recorded with `apply` as its projection, and both events are one unit of `log`: a
// failure leaves neither event, nor any change to the catalogue, nor an announcement of the first
// event, never half a price change.
// `existing` is the product as the catalogue holds it now (with its catalogue prices), none for a
// new one. Returns the draft's product; failures reach the caller.
Product saveProduct(EventLog &log, const ProductDraft &draft, const std::optional<Product> &existing,
                    const EventRecorder &record, const EventProjection &apply);

// Applies a saved product or its branch price to this register's catalogue.
EventProjection catalogueApplier(CatalogSqlite &catalog);

// The catalogue tools' product saver over a catalogue: the product is saved as a form saves it
// (active, note, photo and ID mark left as stored), the stored active product being `existing`,
// with `extra` merged into the `product.saved` payload.
ProductSaver catalogProductSaver(EventLog &log, CatalogSqlite &catalog, EventRecorder record);
