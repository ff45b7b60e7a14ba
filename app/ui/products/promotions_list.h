#pragma once

#include "ui/products/promotions_list_logic.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>

class LDataTable;
class QVBoxLayout;

// Opens the promotions editor of one product and completes when it closes.
using PromotionEditorOpener = std::function<QCoro::Task<>(QPointer<QWidget> context, Product product)>;

struct PromotionsListInputs
{
    std::function<std::vector<Promotion>()> promotions{};
    std::function<std::optional<Product>(const QString &productId)> findProduct{};
    QString currencyCode = QStringLiteral("MXN");
    std::function<QDateTime()> now{};
    // Absent, a tap on a row opens nothing.
    PromotionEditorOpener openEditor{};
};

// Every promotion of the register in one searchable table; a row opens its product's editor, and
// the list reads everything again once the editor closes.
class PromotionsList final : public QWidget
{
    Q_OBJECT

public:
    explicit PromotionsList(PromotionsListInputs inputs, QWidget *parent = nullptr);

    const std::vector<PromotionRow> &rows() const { return _rows; }
    LDataTable *table() const { return _table; }
    void rebuild();

private:
    QCoro::Task<> open(int row);

    PromotionsListInputs _inputs;
    std::vector<PromotionRow> _rows;
    QVBoxLayout *_column;
    LDataTable *_table = nullptr;
};
