#pragma once

#include "data/catalog/catalog_types.h"
#include "exports/export_document.h"

struct ProductsScreenInputs;

// The products list as a document to save: every product the search and the filter give, the whole
// filtered list rather than the rows loaded on screen; the department and the view do not apply.
ExportDocument productsExportDocument(const ProductsScreenInputs &inputs, CatalogFilter filter,
                                      const QString &search);
