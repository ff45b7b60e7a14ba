#pragma once

#include "services/detached_task.h"
#include "ui/sale/catalogue_grid.h"
#include "ui/sale/catalogue_query.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <qcoro/qcorotask.h>

class QVBoxLayout;

// The product-finding side of the sale screen: department chips, then the grid of the search, the
// department or the ranked idle pool, or the empty state that fits. An answer that arrives after
// the text or the department moved on is dropped.
class CatalogueColumn final : public QWidget
{
    Q_OBJECT

public:
    struct Actions
    {
        std::function<void(const Product &)> add{};
        std::function<void(int quantity)> setQuantityPrefix{};
        std::function<std::vector<Product>()> pool{};
        std::function<QStringList()> cartProductIds{};
    };

    CatalogueColumn(CatalogueColumnInputs inputs, Actions actions, int windowWidth,
                    QWidget *parent = nullptr);

    // Bound to every change of the capture text; completes when the results are settled.
    QCoro::Task<> searchChanged(QString captureText);
    QCoro::Task<> selectDepartment(std::optional<QString> department);
    // A product went into the cart: the text and the results are cleared, the department stays.
    void captureCleared();
    // Shows the grid again from the current results, pool and cart.
    void refresh();
    // The catalogue changed: the search is asked again for a text, else the selected department.
    QCoro::Task<> repeatLookup(QString captureText);
    // The window moved to another width class: chips and grid take the new sizes.
    void setWindowWidth(int windowWidth);

    const CatalogueQuery &query() const { return _query; }
    CatalogueGrid *grid() const { return _grid; }

private:
    QWidget *buildChips();
    QWidget *buildEmptyState();
    void runSync();
    QCoro::Task<> syncAsync();

    CatalogueColumnInputs _inputs;
    Actions _actions;
    int _windowWidth;
    CatalogueQuery _query;
    QVBoxLayout *_layout;
    QWidget *_chips = nullptr;
    CatalogueGrid *_grid;
    QWidget *_empty = nullptr;
    bool _syncing = false;
};
