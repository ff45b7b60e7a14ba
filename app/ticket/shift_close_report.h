#pragma once

#include "domain/base/timestamp.h"
#include "domain/business/business_profile.h"
#include "domain/cash/cash_drawer_summary.h"
#include "domain/cash/currency.h"
#include "domain/sale/tax_breakdown.h"
#include "ticket/escpos_documents.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

class DrawerCount;

// One counted currency of a closed shift.
struct ShiftCloseDrawer
{
    Currency currency;
    qint64 expected = 0;
    qint64 counted = 0;

    static ShiftCloseDrawer fromCount(const DrawerCount &count);
};

struct ShiftCloseReportLine
{
    bool strong = false;
    QString text;

    bool operator==(const ShiftCloseReportLine &) const = default;
};

// The cash-count report printed when a shift closes. A blind close shows only what was counted.
struct ShiftCloseReport
{
    bool blind = false;
    QString businessName;
    std::vector<ShiftCloseDrawer> drawers;
    QDateTime printedAt; // local time
    QString shiftId;
    QString cashierName;
    Timestamp openedAt;
    std::vector<std::pair<QString, qint64>> salesByMethod; // method key → cents, in the shift's order
    std::vector<CashDrawerSummary> cashSummaries;
    TaxBreakdown taxBreakdown;
    std::optional<QString> note;
    std::optional<BusinessProfile> profile;

    // What the close dialog counted, in its order, and its note; the rest is the shift's figures.
    // A blind close passes no sales, summaries or taxes.
    struct Figures
    {
        QString businessName;
        QString shiftId;
        QString cashierName;
        Timestamp openedAt;
        std::vector<std::pair<QString, qint64>> salesByMethod;
        std::vector<CashDrawerSummary> cashSummaries;
        TaxBreakdown taxBreakdown;
        std::optional<BusinessProfile> profile;
    };
    static ShiftCloseReport fromResult(const std::vector<DrawerCount> &counts,
                                       const std::optional<QString> &note, bool blind, Figures figures,
                                       const QDateTime &now);

    std::vector<ShiftCloseReportLine> linesFor(int columns) const;
    // The business name centred over every line: what the console shows without a printer.
    QString textForColumns(int columns) const;
};

QByteArray escPosShiftClose(const ShiftCloseReport &report, EscPosCodePage codePage, bool cut,
                            PaperWidth paper);
