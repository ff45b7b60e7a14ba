/*
 * A branch address of nothing but blanks counts as missing.
 */
#include "domain/business/business_profile.h"

QString BusinessProfile::printedAddress() const
{
    return branchAddress.trimmed().isEmpty() ? address : branchAddress;
}
