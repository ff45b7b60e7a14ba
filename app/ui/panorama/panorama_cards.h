#pragma once

#include "ui/panorama/panorama_layout.h"
#include "ui/panorama/panorama_logic.h"

#include <utility>
#include <vector>

class CurrencyCatalog;
class QWidget;

struct PanoramaCardContext
{
    PanoramaLogic &logic;
    const PanoramaFigures &figures;
    const CurrencyCatalog &currencies;
    const std::function<void(const QString &)> &runAction;
    PanoramaLayout layout;
};

// The key figures and the cards below them in one body widget that owns them all.
struct PanoramaCards
{
    QWidget *body = nullptr;
    std::vector<QWidget *> keyFigures;
    std::vector<std::pair<PanoramaCard, QWidget *>> cards;
};

// The cards laid out for the context's width.
PanoramaCards buildPanoramaCards(const PanoramaCardContext &context);
// Sizes built cards for another width of the layout they were built for.
void fitPanoramaCards(const PanoramaCards &cards, const PanoramaLayout &layout);

// "+3.5 %", "−12.5 %": the sign the branch table shows before an absolute percentage.
QString panoramaSignedPercent(double percent);
// "12.5" for 12.5 and "-12.5" for -12.5, one decimal.
QString panoramaPercent(double percent);
