#pragma once

#include "session/customers_stores.h"
#include "ui/customers/customers_screen.h"

class QWidget;

// The customers module's page over the register's customer service. The collaborators tie it to
// the rest of the register: a credit ticket's sale, a payment, the file dialog of the exports;
// without them the page only lists and edits.
QWidget *makeCustomersModule(const CustomersStores &stores, CustomersScreenInputs collaborators = {});
