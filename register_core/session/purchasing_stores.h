#pragma once

class BranchRepository;
class CurrencyCatalog;
class PurchaseOrderRepository;
class ShiftRepository;
class SupplierRepository;

// What the purchasing module reads and records of the open register; the session fills it.
struct PurchasingStores
{
    SupplierRepository &suppliers;
    PurchaseOrderRepository &orders;
    // Names this register's branch in the module's header.
    BranchRepository &branches;
    // Names the shift a cash payment leaves the drawer of.
    ShiftRepository &shifts;
    const CurrencyCatalog &currencies;
};
