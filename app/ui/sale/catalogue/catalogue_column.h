#pragma once

#include "services/detached_task.h"
#include "ui/sale/catalogue/catalogue_grid.h"
#include "ui/sale/catalogue/catalogue_query.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <qcoro/qcorotask.h>

class QVBoxLayout;

// What the column's empty state says; it is made again only when this changes.
struct CatalogueEmptyView
{
    QString key{};
    QString text{};
    bool syncing = false;
    bool enabled = true;

    bool operator==(const CatalogueEmptyView &) const = default;
};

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
    // A product went into the cart: the text and the results are cleared, the department stays. The
    // caller refreshes once it has emptied the field (the field's change then asks for no search).
    void clearCapture();
    // Shows the grid again from the current results, pool and cart; the chips, the grid's cards and
    // the empty state are left alone when what they would show did not change.
    void refresh();
    // The catalogue changed under the same products (prices, stock): the next refresh makes the
    // cards and the rest again.
    void forgetShown();
    // The catalogue changed: the search is asked again for a text, else the selected department.
    QCoro::Task<> repeatLookup(QString captureText);
    // The window moved to another width class: chips and grid take the new sizes.
    void setWindowWidth(int windowWidth);

    const CatalogueQuery &query() const { return _query; }
    CatalogueGrid *grid() const { return _grid; }

private:
    QWidget *buildChips();
    QWidget *buildEmptyState(const CatalogueEmptyView &view);
    std::optional<CatalogueEmptyView> emptyViewOf(bool emptyCatalogue, bool nothing) const;
    void runSync();
    QCoro::Task<> syncAsync();
    QCoro::Task<> search(QString text);

    CatalogueColumnInputs _inputs;
    Actions _actions;
    int _windowWidth;
    CatalogueQuery _query;
    // The search waiting for the typing to pause; a newer text or an emptied field drops it.
    std::unique_ptr<LTimerHandle> _pause;
    QVBoxLayout *_layout;
    QWidget *_chips = nullptr;
    // The department the chips were made for, while they are on show.
    std::optional<std::optional<QString>> _chipsFor;
    CatalogueGrid *_grid;
    bool _gridShown = false;
    QWidget *_empty = nullptr;
    std::optional<CatalogueEmptyView> _emptyShown;
    bool _syncing = false;
};
