#pragma once

#include <string>

class AppDatabase;

// This branch's address as the server knows it; the settings row is made when missing.
void saveBranchAddress(AppDatabase &database, const std::string &address);
// The invoicing settings the server hands out; created before the first refresh.
void ensureInvoicingSettingsTable(AppDatabase &database);
