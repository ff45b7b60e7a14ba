/*
 * Counts an optional text of only white space as absent.
 */
#include "domain/suppliers/supplier.h"

bool Supplier::has(const std::optional<QString> &text)
{
    return text && !text->trimmed().isEmpty();
}
