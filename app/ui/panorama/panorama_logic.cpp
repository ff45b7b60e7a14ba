/*
 * Holds the dashboard's period and branch selection and turns them into one set of figures. pick
 * records the selection and fetches the missing branches one after another into _cache; salesOf
 * then chooses local, cached or merged sales, and computeFigures derives the rest. figures puts a
 * key in front of that work, so code that redraws often goes through it and not through
 * computeFigures. The own branch is read from the local data and is not fetched.
 */
#include "ui/panorama/panorama_logic.h"

#include "data/reports/report_types.h"

#include <algorithm>

namespace {

const QString allBranches = QStringLiteral("*");
constexpr qint64 hourMicros = 3600LL * Timestamp::microsPerSecond;

} // namespace

PanoramaLogic::PanoramaLogic(Sources sources, Viewer viewer)
    : _sources(std::move(sources))
    , _viewer(std::move(viewer))
{
}

ReportComparison PanoramaLogic::dataCompare(Timestamp from, Timestamp to)
{
    return _sources.data.compare(from, to);
}

// A viewer with a branchIds list, even an empty one, is held to it and sees no other branches.
bool PanoramaLogic::mayShowOthers() const
{
    if (!_sources.fetcher || _sources.branches.size() < 2) {
        return false;
    }
    const std::optional<Cashier> viewer = _viewer ? _viewer() : std::nullopt;
    return viewer && (viewer->role == CashierRole::owner || viewer->role == CashierRole::admin)
           && !viewer->branchIds.has_value();
}

QString PanoramaLogic::chosenOption() const
{
    if (_selected) {
        return *_selected;
    }
    return _sources.own ? _sources.own->id : allBranches;
}

bool PanoramaLogic::isOwn(const QString &id) const
{
    return _sources.own && _sources.own->id == id;
}

// A branch that was not fetched and one whose fetch failed both count as lacking, while an empty
// list of sales counts as data. The result is also true while a needed fetch is running, so
// isLoading has to be checked first.
bool PanoramaLogic::hasNoData() const
{
    if (!_selected || isOwn(*_selected)) {
        return false;
    }
    const auto lacks = [this](const QString &id) {
        const auto found = _cache.find(id);
        return found == _cache.end() || !found->second.has_value();
    };
    if (*_selected != allBranches) {
        return lacks(*_selected);
    }
    return std::any_of(_sources.branches.begin(), _sources.branches.end(),
                       [&](const PanoramaBranch &branch) { return !isOwn(branch.id) && lacks(branch.id); });
}

QString PanoramaLogic::branchName() const
{
    // An unset selection does not equal "*", so it falls through to the own branch's name.
    if (_selected == allBranches) {
        return QStringLiteral("todas las sucursales");
    }
    const std::optional<QString> id =
        _selected ? _selected : (_sources.own ? std::optional(_sources.own->id) : std::nullopt);
    for (const PanoramaBranch &branch : _sources.branches) {
        if (id && branch.id == *id) {
            return branch.name;
        }
    }
    return _sources.own ? _sources.own->name : QStringLiteral("esta sucursal");
}

std::vector<QString> PanoramaLogic::idsToFetch(const std::optional<QString> &branch) const
{
    std::vector<QString> ids;
    if (!branch) {
        return ids;
    }
    for (const PanoramaBranch &candidate : _sources.branches) {
        if (!isOwn(candidate.id) && (*branch == allBranches || candidate.id == *branch)
            && !_cache.contains(candidate.id)) {
            ids.push_back(candidate.id);
        }
    }
    return ids;
}

QCoro::Task<> PanoramaLogic::pick(std::optional<QString> branch, std::function<void()> changed)
{
    // What is used right after an await lives in this coroutine's frame: the parameters, ids, the
    // copied fetcher and this weak pointer. The logic may be destroyed during a fetch, so no
    // member may be touched until life has been checked.
    const std::weak_ptr<int> life = _life;
    _selected = branch;
    changed();
    const std::vector<QString> ids = idsToFetch(branch);
    if (ids.empty() || !_sources.fetcher) {
        co_return;
    }
    _loading = true;
    changed();
    const PanoramaFetcher fetcher = *_sources.fetcher;
    for (const QString &id : ids) {
        std::optional<std::vector<PanoramaSale>> sales;
        try {
            sales = co_await fetcher(id);
        } catch (const std::exception &) {
            sales.reset(); // the branch shows the connection notice and is not asked again
        }
        if (life.expired()) {
            co_return;
        }
        // A failure is stored as an empty optional: hasNoData reports it, and idsToFetch takes the
        // branch as already asked.
        _cache[id] = std::move(sales);
    }
    _loading = false;
    changed();
}

// The reference can point into the local data, _cache or _allSales, so it has to be used before
// any of them changes. Other branches' sales come back as they were fetched, not cut to the
// period.
const std::vector<PanoramaSale> &PanoramaLogic::salesOf(const std::optional<QString> &branch, Timestamp now)
{
    const Timestamp shownFrom = panoramaRange(_period, now).first;
    if (!branch || isOwn(*branch)) {
        return _sources.data.localSales(now, shownFrom);
    }
    static const std::vector<PanoramaSale> none;
    const auto cached = [this](const QString &id) -> const std::vector<PanoramaSale> & {
        const auto found = _cache.find(id);
        return found != _cache.end() && found->second ? *found->second : none;
    };
    if (*branch != allBranches) {
        return cached(*branch);
    }
    _allSales = _sources.data.localSales(now, shownFrom);
    for (const PanoramaBranch &other : _sources.branches) {
        if (!isOwn(other.id)) {
            const std::vector<PanoramaSale> &theirs = cached(other.id);
            _allSales.insert(_allSales.end(), theirs.begin(), theirs.end());
        }
    }
    return _allSales;
}

std::vector<PanoramaBranchRow> PanoramaLogic::branchRows(PanoramaPeriod period, Timestamp now,
                                                         const QString &currency,
                                                         const std::optional<PanoramaReport> &localReport)
{
    std::vector<PanoramaBranch> listed;
    if (mayShowOthers()) {
        listed = _sources.branches;
    } else if (_sources.own) {
        listed.push_back(*_sources.own);
    }
    if (listed.empty()) {
        listed.push_back(
            _sources.own.value_or(PanoramaBranch{QStringLiteral("esta"), QStringLiteral("Esta sucursal")}));
    }
    const QString viewed = _selected.value_or(_sources.own ? _sources.own->id : QStringLiteral("esta"));
    std::vector<PanoramaBranchRow> rows;
    for (const PanoramaBranch &branch : listed) {
        PanoramaBranchRow row{branch.id,           branch.name, false, listed.size() == 1 || isOwn(branch.id),
                              branch.id == viewed, {}};
        // A lone row is local whatever its id, so it gets figures even when no own branch is set.
        // A branch that is not local and has no cached sales stays unavailable, with an empty
        // report.
        if (row.local) {
            row.available = true;
            row.report =
                localReport ? *localReport
                            : computePanorama(_sources.data.localSales(now, panoramaRange(period, now).first),
                                              period, now, currency);
        } else if (const auto found = _cache.find(branch.id); found != _cache.end() && found->second) {
            row.available = true;
            row.report = computePanorama(*found->second, period, now, currency);
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// The report, best sellers, departments, methods and cashiers follow the selected branch. Slow
// movers, money and stock are asked of the data source without naming a branch, so the selection
// does not change them.
PanoramaFigures PanoramaLogic::computeFigures()
{
    ++_computations;
    PanoramaFigures figures;
    figures.now = _sources.now();
    figures.currency = _sources.currency();
    const std::vector<PanoramaSale> &sales = salesOf(_selected, figures.now);
    figures.report = computePanorama(sales, _period, figures.now, figures.currency);
    const PanoramaSalesInRange inRange = panoramaInRange(sales, _period, figures.now);
    PanoramaBestAndDepartments ranked = _sources.data.bestAndDepartments(inRange);
    figures.best = std::move(ranked.best);
    figures.departments = std::move(ranked.departments);
    figures.methods = panoramaMethods(inRange);
    figures.cashiers = panoramaCashierRanking(figures.report);
    const auto [from, to] = panoramaRange(_period, figures.now);
    figures.slowMovers = _sources.data.slowMovers(from, to, figures.now);
    figures.money = _sources.data.money();
    figures.stockKept = _sources.data.keepsStock();
    figures.soldOut = _sources.data.soldOut();
    figures.daysToPayday = panoramaDaysToPayday(figures.now.toDateTime().toLocalTime().date());
    figures.suggestions = _sources.suggestions ? _sources.suggestions(figures.now) : PanoramaSuggestions{};
    // Viewing this branch, its row shows the figures just computed from the same sales.
    const bool viewingLocal = !_selected || isOwn(*_selected);
    figures.branches = branchRows(_period, figures.now, figures.currency,
                                  viewingLocal ? std::optional(figures.report) : std::nullopt);
    // sales may be this very vector, and inRange was made from it, so it can be emptied only after
    // the last figure drawn from them.
    _allSales.clear();
    return figures;
}

const PanoramaFigures &PanoramaLogic::figures()
{
    // The size of _cache stands in for its contents: entries are added and not removed, so a newly
    // fetched branch changes the key. The hour makes figures that depend on the time refresh when
    // the hour turns. Any new input that must refresh the figures belongs in this key.
    const Key key{_period, _selected, _sources.data.salesVersion(), _sources.now().micros() / hourMicros,
                  static_cast<int>(_cache.size())};
    if (_keptKey != key) {
        // The key is stored after the figures, so a computation that throws is tried again on the
        // next call. Callers keep a reference to _kept, whose contents the next computation
        // replaces.
        _kept = computeFigures();
        _keptKey = key;
    }
    return _kept;
}
