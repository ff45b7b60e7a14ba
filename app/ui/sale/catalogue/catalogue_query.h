#pragma once

#include "domain/catalog/product.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

// Orders candidate products for the grid given the product ids in the cart; every candidate comes
// back once.
using ProductRanking = std::function<std::vector<Product>(const std::vector<Product> &candidates,
                                                          const QStringList &cartProductIds)>;

// What the catalogue column shows: the answer of the last search or department lookup, kept only
// while the text or department it answered is still the current one, so a slow answer for "le"
// that arrives after "leche" is dropped.
class CatalogueQuery final
{
public:
    // The trimmed text to search for, or none when the text is empty (the results are cleared).
    std::optional<QString> searchFor(const QString &captureText);
    // Takes the answer for a searched text; false (and nothing changes) when the text moved on.
    bool acceptSearch(const QString &searched, std::vector<Product> answer);

    // Selects a department (none for all); the department to look up, or none.
    std::optional<QString> selectDepartment(const std::optional<QString> &department);
    bool acceptDepartment(const QString &department, std::vector<Product> answer);

    // Clears the text and the results after a product went into the cart; the department stays.
    void clearCapture();

    const QString &text() const { return _text; }
    const std::optional<QString> &department() const { return _department; }
    const std::vector<Product> &results() const { return _results; }
    bool idle() const { return _results.empty() && !_department && _text.isEmpty(); }

    // The grid: the search answer as it came; else the ranked pool cut to 60 when idle; else the
    // ranked department answer.
    std::vector<Product> gridResults(const std::vector<Product> &pool, const QStringList &cartProductIds,
                                     const ProductRanking &rank) const;

private:
    QString _text;
    std::optional<QString> _department;
    std::vector<Product> _results;
};

inline constexpr int idleGridSize = 60;
