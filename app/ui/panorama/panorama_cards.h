#pragma once

#include "ui/panorama/panorama_layout.h"
#include "ui/panorama/panorama_logic.h"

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

// The key figures and the cards below them, laid out for the context's width.
QWidget *buildPanoramaCards(const PanoramaCardContext &context);

// "+3.5 %", "−12.5 %": the sign the branch table shows before an absolute percentage.
QString panoramaSignedPercent(double percent);
// "12.5" for 12.5 and "-12.5" for -12.5, one decimal.
QString panoramaPercent(double percent);
