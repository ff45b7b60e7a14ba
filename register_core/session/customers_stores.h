#pragma once

class Clock;
class CurrencyCatalog;
class CustomerService;

// What the customers module reads and writes of the open register; the session fills it.
struct CustomersStores
{
    CustomerService &service;
    const CurrencyCatalog &currencies;
    const Clock &clock;
};
