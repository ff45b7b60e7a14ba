/*
 * Keeps the search text, the chosen department and one result list that both kinds of lookup
 * share. A change is recorded first and returns what to look up, if anything; the answer is later
 * offered back and kept only if it still matches.
 */
#include "ui/sale/catalogue/catalogue_query.h"

std::optional<QString> CatalogueQuery::searchFor(const QString &captureText)
{
    _text = captureText.trimmed();
    if (_text.isEmpty()) {
        _results.clear();
        return std::nullopt;
    }
    return _text;
}

bool CatalogueQuery::acceptSearch(const QString &searched, std::vector<Product> answer)
{
    if (searched != _text) {
        return false;
    }
    _results = std::move(answer);
    return true;
}

std::optional<QString> CatalogueQuery::selectDepartment(const std::optional<QString> &department)
{
    _department = department;
    if (!department) {
        _results.clear();
    }
    return department;
}

bool CatalogueQuery::acceptDepartment(const QString &department, std::vector<Product> answer)
{
    // With no department selected the comparison also differs, so a late answer is dropped.
    if (_department != department) {
        return false;
    }
    _results = std::move(answer);
    return true;
}

void CatalogueQuery::clearCapture()
{
    _text.clear();
    _results.clear();
}

std::vector<Product> CatalogueQuery::gridResults(const std::vector<Product> &pool,
                                                 const QStringList &cartProductIds,
                                                 const ProductRanking &rank) const
{
    // Text results keep the order of the answer; ranking applies only without a text.
    if (!_text.isEmpty()) {
        return _results;
    }
    const bool isIdle = idle();
    const std::vector<Product> &candidates = isIdle ? pool : _results;
    std::vector<Product> ranked = rank ? rank(candidates, cartProductIds) : candidates;
    // Cut after ranking, so the front of the ranked order is what remains.
    if (isIdle && ranked.size() > static_cast<size_t>(idleGridSize)) {
        ranked.resize(idleGridSize);
    }
    return ranked;
}
