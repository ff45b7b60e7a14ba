#pragma once

#include "domain/catalog/product_draft.h"

// A plain product as the form states it: id, code, name, price and cost, nothing optional.
inline ProductDraft soapDraft()
{
    ProductDraft draft;
    draft.id = QStringLiteral("p9");
    draft.code = QStringLiteral("750");
    draft.description = QStringLiteral("Jabón");
    draft.price = 1850;
    draft.cost = 1200;
    return draft;
}
