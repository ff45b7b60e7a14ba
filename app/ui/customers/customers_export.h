#pragma once

#include "domain/customers/customer.h"
#include "domain/customers/customer_statement.h"
#include "exports/export_document.h"

#include <vector>

class CurrencyCatalog;
enum class CustomerFilter;

// The listed customers as a document to save, in list order: their names split as the form keeps
// them, phone, tax id, credit limit and balance.
ExportDocument customersExportDocument(const std::vector<Customer> &listed, CustomerFilter filter,
                                       const QString &search);

// A customer's statement as a document to save: every charge, payment and refund, newest first,
// what was charged and paid in all, and the balance it leaves.
ExportDocument statementExportDocument(const CustomerStatement &statement, const CurrencyCatalog &currencies);
