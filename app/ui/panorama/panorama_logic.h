#pragma once

#include "data/panorama/panorama_data.h"
#include "data/panorama/panorama_report.h"
#include "domain/business/cashier.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>

struct PanoramaBranch
{
    QString id;
    QString name;
};

// Another branch's sales from the server; any failure throws.
using PanoramaFetcher = std::function<QCoro::Task<std::vector<PanoramaSale>>(QString branchId)>;

// The figures of the sales-intelligence suggestions the dashboard shows.
struct PanoramaSuggestions
{
    int pending = 0;
    qint64 atRisk = 0;
    qint64 shrinkage = 0;
    qint64 recovered = 0;
};

struct PanoramaBranchRow
{
    QString id;
    QString name;
    bool available = false;
    bool local = false;
    bool viewed = false;
    PanoramaReport report;
};

// Everything one drawing of the dashboard shows.
struct PanoramaFigures
{
    Timestamp now;
    QString currency;
    PanoramaReport report;
    std::vector<PanoramaSeller> best;
    std::vector<PanoramaRanked> departments;
    std::vector<PanoramaRanked> methods;
    std::vector<PanoramaRanked> cashiers;
    std::vector<PanoramaSlowMover> slowMovers;
    PanoramaMoney money;
    // False while the business keeps no inventory: nothing is then shown that rests on the stock.
    bool stockKept = true;
    std::optional<QString> soldOut;
    int daysToPayday = 0;
    PanoramaSuggestions suggestions;
    std::vector<PanoramaBranchRow> branches;
};

// The dashboard's decisions: period, branch selection, the other branches' sales fetched while it
// is open, and the figures, kept per period, selection, sales and hour so that redrawing the same
// view (a resize) never computes them again.
class PanoramaLogic final
{
public:
    struct Sources
    {
        PanoramaData &data;
        std::vector<PanoramaBranch> branches; // in the server's order
        std::optional<PanoramaBranch> own;
        std::optional<PanoramaFetcher> fetcher;
        std::function<Timestamp()> now;
        std::function<QString()> currency;
        std::function<PanoramaSuggestions(Timestamp)> suggestions;
    };
    using Viewer = std::function<std::optional<Cashier>()>;

    PanoramaLogic(Sources sources, Viewer viewer);

    const std::vector<PanoramaBranch> &branches() const { return _sources.branches; }
    ReportComparison dataCompare(Timestamp from, Timestamp to);
    PanoramaPeriod period() const { return _period; }
    void setPeriod(PanoramaPeriod period) { _period = period; }
    const std::optional<QString> &selected() const { return _selected; }
    bool isLoading() const { return _loading; }

    // Other branches only for an owner or admin free to see every branch.
    bool mayShowOthers() const;
    // The branch control's chosen option.
    QString chosenOption() const;
    // The selection lacks a branch the server could not give.
    bool hasNoData() const;
    QString branchName() const;

    // Selects at once; `changed` runs when the selection or the loading state changes.
    QCoro::Task<> pick(std::optional<QString> branch, std::function<void()> changed);
    // Branch ids the selection still needs from the server.
    std::vector<QString> idsToFetch(const std::optional<QString> &branch) const;

    const PanoramaFigures &figures();
    // How many times the figures were computed from the sales, for the redraw tests.
    int computations() const { return _computations; }
    PanoramaFigures computeFigures();

private:
    bool isOwn(const QString &id) const;
    const std::vector<PanoramaSale> &salesOf(const std::optional<QString> &branch, Timestamp now);
    std::vector<PanoramaBranchRow> branchRows(PanoramaPeriod period, Timestamp now, const QString &currency,
                                              const std::optional<PanoramaReport> &localReport);

    struct Key
    {
        PanoramaPeriod period;
        std::optional<QString> selected;
        qint64 version;
        qint64 hour;
        int fetched;
        friend bool operator==(const Key &, const Key &) = default;
    };

    Sources _sources;
    Viewer _viewer;
    PanoramaPeriod _period = PanoramaPeriod::today;
    std::optional<QString> _selected;
    bool _loading = false;
    std::map<QString, std::optional<std::vector<PanoramaSale>>> _cache;
    std::vector<PanoramaSale> _allSales; // every branch's sales, only while they are computed
    std::optional<Key> _keptKey;
    PanoramaFigures _kept;
    int _computations = 0;
    // Outlived only by the branch fetches still running when the dashboard closes.
    std::shared_ptr<int> _life = std::make_shared<int>(0);
};
