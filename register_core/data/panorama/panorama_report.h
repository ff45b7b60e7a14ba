#pragma once

#include "data/panorama/panorama_types.h"

#include <QDate>

#include <utility>

// Everything the dashboard shows about a period, from the sales alone. Periods are whole
// multiples of 24 hours counted back from the local midnight that begins `now`'s day.
PanoramaReport computePanorama(const std::vector<PanoramaSale> &sales, PanoramaPeriod period, Timestamp now,
                               const QString &primaryCurrency);

// 8 to 20, widened to every local hour at which any of the sales happened.
std::vector<int> panoramaHoursOf(const std::vector<PanoramaSale> &sales);

// The dashboard's own queries (best sellers, payment methods, departments, slow movers, export)
// cover from the period's first midnight up to the end of today.
std::pair<Timestamp, Timestamp> panoramaRange(PanoramaPeriod period, Timestamp now);
PanoramaSalesInRange panoramaInRange(const std::vector<PanoramaSale> &sales, PanoramaPeriod period,
                                     Timestamp now);

// "9 a. m.", "12 p. m.", "3 p. m."
QString panoramaHourLabel(int hour);
// "9a", "12p", "3p"
QString panoramaShortHourLabel(int hour);

// Figures read from a report; each names its value where a ratio would divide by zero.
std::optional<double> panoramaAgainstExpected(const PanoramaReport &report);
std::optional<double> panoramaMargin(const PanoramaReport &report);
bool panoramaMarginFavourable(const PanoramaReport &report);
qint64 panoramaAverageTicket(const PanoramaReport &report);
// The first foreign currency taken, or 0 US dollars.
std::pair<QString, qint64> panoramaForeignFigure(const PanoramaReport &report);
qint64 panoramaDollars(const PanoramaReport &report);

// Days until the 15th or the month's last day, whichever comes first; 0 is today.
int panoramaDaysToPayday(QDate today);
// Five shades, 0 the lightest.
int panoramaHeatLevel(int count, int maxCount);
