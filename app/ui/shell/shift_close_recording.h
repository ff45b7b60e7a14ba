#pragma once

#include "data/drawer/drawer_types.h"
#include "data/shifts/shift_recorder.h"
#include "data/shifts/shift_types.h"
#include "domain/business/cashier.h"
#include "domain/cash/cash_drawer_summary.h"
#include "domain/cash/cash_rules.h"
#include "domain/cash/shift.h"
#include "ui/cash/shift_close_types.h"

#include <QDateTime>

#include <optional>
#include <vector>

class Register;

// The primary drawer's breakdown, summed from the shift's cash journal by kind. Shortages are
// left out: they are what the cut itself finds.
std::vector<DrawerLine> journalBreakdown(const std::vector<JournalEntry> &journal);
// Another currency's breakdown from its drawer summary; its float arrives as a deposit.
std::vector<DrawerLine> summaryBreakdown(const CashDrawerSummary &summary);
// "Desde 9:05 · 3 tickets": the local opening time and the shift's number of sales.
QString shiftCloseSubtitle(const QDateTime &openedLocal, int saleCount);
// The tickets of a shift, counted as the shift page counts them.
int shiftTicketCount(Register &reg, const QString &shiftId);
// Owners and administrators always see what the drawer should hold.
bool isBlindCut(const CashRules &rules, const std::optional<Cashier> &signedIn);
// Records a confirmed close as one unit (ShiftRecorder::close): nothing is recorded for a result
// without counts, for a shift that is gone or already closed (StateError), or when any write fails.
ClosedShift recordShiftClose(Register &reg, const Shift &shift, const ShiftCloseResult &result,
                             const std::optional<Cashier> &signedIn);
