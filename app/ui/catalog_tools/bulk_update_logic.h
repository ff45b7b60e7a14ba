#pragma once

#include "data/catalog_import/bulk_change.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class CurrencyCatalog;

enum class BulkKind {
    price,
    pricePercent,
    margin,
    tax,
    department,
};

// One shown row of the preview.
struct BulkRowText
{
    QString description;
    // The reason it stays; empty when it changes.
    QString skipReason;
    QString before;
    QString after;
};

// The decisions of the bulk change screen: the filter and its count, the typed value, the plan and
// its saving. The selection is read once per filter, so the count follows the filter without a
// catalogue read per paint.
class BulkUpdateLogic final
{
public:
    using Selector = std::function<std::vector<Product>(const BulkFilter &filter)>;

    BulkUpdateLogic(Selector selector, const CurrencyCatalog &currencies);

    static constexpr int shownChanging = 300;
    static constexpr int shownSkipped = 100;

    void setSearchText(const QString &text);
    void setDepartmentFilter(const std::optional<QString> &department);
    void setProductFilter(CatalogFilter filter);
    void setKind(BulkKind kind);
    void setValueText(const QString &text);
    void setRoundTo(qint64 cents);
    void setTaxCode(const QString &code);
    void setTargetDepartment(const std::optional<QString> &department);
    // "Cambiar el filtro": back to the form.
    void dropPlan();

    BulkFilter filter() const;
    int selectedCount();
    QString subtitle();
    // The change the form describes, or none with the error set.
    std::optional<BulkChange> change();
    void preview();

    // Saving, once at a time: false when one is already asked for or running.
    bool beginApply();
    void cancelApply();
    void progress(int done);
    void finishApply(const BulkApplyResult &result);

    const QString &searchText() const { return _searchText; }
    const QString &valueText() const { return _valueText; }
    const std::optional<QString> &departmentFilter() const { return _departmentFilter; }
    CatalogFilter productFilter() const { return _productFilter; }
    BulkKind kind() const { return _kind; }
    qint64 roundTo() const { return _roundTo; }
    const QString &taxCode() const { return _taxCode; }
    const std::optional<QString> &targetDepartment() const { return _targetDepartment; }
    const std::optional<std::vector<BulkPlanItem>> &plan() const { return _plan; }
    const QString &error() const { return _error; }
    const QString &resultMessage() const { return _resultMessage; }
    bool isSaving() const { return _saving; }
    bool isAsking() const { return _asking; }
    int savedSoFar() const { return _savedSoFar; }

    int changingCount() const;
    int skippedCount() const;
    QString planHeader() const;
    QString applyLabel() const;
    QString confirmTitle() const;
    QString savingText() const;
    // The rows the preview shows: changing ones first (at most `shownChanging`), then skipped ones.
    std::vector<BulkRowText> shownRows() const;

private:
    void invalidate();
    QString valueOf(const Product &product) const;

    Selector _selector;
    const CurrencyCatalog &_currencies;
    QString _searchText;
    QString _valueText;
    std::optional<QString> _departmentFilter;
    CatalogFilter _productFilter = CatalogFilter::all;
    BulkKind _kind = BulkKind::pricePercent;
    qint64 _roundTo = 1;
    QString _taxCode = QStringLiteral("iva16");
    std::optional<QString> _targetDepartment;
    std::optional<std::vector<BulkPlanItem>> _plan;
    QString _error;
    QString _resultMessage;
    bool _asking = false;
    bool _saving = false;
    int _savedSoFar = 0;
    std::optional<std::vector<Product>> _selected;
};

// "1 producto", "2 productos", "1,500 productos".
QString productCount(int count);
