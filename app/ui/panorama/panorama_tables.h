#pragma once

#include "data/panorama/panorama_data.h"
#include "ui/panorama/panorama_logic.h"

#include <QWidget>

class CurrencyCatalog;
class QVBoxLayout;

// The chart's series spelt out per bucket, behind a text toggle.
class PanoramaChartTable final : public QWidget
{
    Q_OBJECT

public:
    PanoramaChartTable(std::vector<QString> labels, std::vector<std::optional<qint64>> actual,
                       std::vector<qint64> expected, const CurrencyCatalog &currencies,
                       QWidget *parent = nullptr);

    bool isShown() const { return _shown; }
    void toggle();

private:
    std::vector<QString> _labels;
    std::vector<std::optional<qint64>> _actual;
    std::vector<qint64> _expected;
    const CurrencyCatalog &_currencies;
    bool _shown = false;
    QVBoxLayout *_column;
    QWidget *_toggle = nullptr;
    QWidget *_list = nullptr;
};

QWidget *panoramaBars(const std::vector<PanoramaRanked> &rows, const CurrencyCatalog &currencies,
                      bool narrow);
QWidget *panoramaCashierRows(const PanoramaReport &report, const CurrencyCatalog &currencies);
QWidget *panoramaBestRows(const std::vector<PanoramaSeller> &best, const CurrencyCatalog &currencies);
QWidget *panoramaSlowRows(const std::vector<PanoramaSlowMover> &movers,
                          const std::function<void(const QString &)> &runAction);
QWidget *panoramaHeatTable(const PanoramaReport &report, bool narrow);
// The inventory's lines only while the shop keeps stock.
QWidget *panoramaMoneyRows(const PanoramaMoney &money, bool stockKept, const CurrencyCatalog &currencies);
// The column of sales at risk only when there are sales at risk to show (no stock kept: none).
QWidget *panoramaBranchTable(const std::vector<PanoramaBranchRow> &rows, std::optional<qint64> atRisk,
                             const CurrencyCatalog &currencies, bool fits);
