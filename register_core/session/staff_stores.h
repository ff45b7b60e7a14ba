#pragma once

class CashierRepository;

// What the staff module reads and writes of the open register: its people, their roles and PINs.
struct StaffStores
{
    CashierRepository &cashiers;
};
