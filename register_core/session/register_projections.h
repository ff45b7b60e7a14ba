#pragma once

struct Identity;
struct RegisterStores;

// Registers every store's projection in the event log's table, once, when the register opens. The
// order within a type is the order they run: the catalogue before anything that reads products,
// customer credit before stock, stock before the cash journal and the sales-intelligence history.
void routeRegisterEvents(RegisterStores &stores, const Identity &identity);
