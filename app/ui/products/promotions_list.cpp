/*
 * Shows promotions as a searchable, filterable table, or a centred message when there are none.
 * Each rebuild reads the promotions again, turns them into rows at one moment in time and hands
 * the table a spec whose cells, sort keys, filters and tap handler all address rows by index.
 * Tapping a row looks up its product, awaits the editor and then rebuilds, so edits appear on
 * return. The row order in `_rows` and in the spec must therefore stay the same.
 */
#include "ui/products/promotions_list.h"

#include "services/detached_task.h"
#include "ui/design/buttons/l_pill.h"
#include "ui/design/table/l_data_table.h"
#include "ui/design/tokens/l_text_label.h"
#include "ui/design/tokens/l_tokens.h"
#include "ui/products/product_drawer_parts.h"

#include <QVBoxLayout>

namespace {

constexpr QRgb promotionsListPurple = 0xFF5B3FD1;

// Matches the exact texts that promotionState returns, so a renamed state must change here too.
// "Terminada" and "Apagada" both fall through to neutral.
LTone stateTone(const QString &state)
{
    if (state == QLatin1String("Vigente")) {
        return LTone::green;
    }
    return state == QLatin1String("Programada") ? LTone::blue : LTone::neutral;
}

QWidget *nameCell(const PromotionRow &row)
{
    auto *cell = new QWidget;
    auto *column = new QVBoxLayout(cell);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(1);
    auto *name = new LTextLabel(row.name, LTextStyle{.size = 14, .weight = 600});
    name->setMaxLines(1);
    auto *label = new LTextLabel(
        row.label, LTextStyle{.size = 12, .weight = 600, .colour = QColor::fromRgba(promotionsListPurple)});
    label->setMaxLines(1);
    column->addWidget(name);
    column->addWidget(label);
    return cell;
}

QWidget *originCell(const PromotionRow &row)
{
    // promotionRows has already reduced the origin to "si" or "manual", so one comparison decides
    // the text, weight and colour.
    const bool suggested = row.origin == QLatin1String("si");
    auto *label = new LTextLabel(
        suggested ? QStringLiteral("Sales Intelligence") : QStringLiteral("Manual"),
        LTextStyle{.size = 12.5,
                   .weight = suggested ? 700 : 400,
                   .colour = QColor::fromRgba(suggested ? LPalette::accent : LPalette::muted)});
    label->setMaxLines(1);
    return label;
}

} // namespace

PromotionsList::PromotionsList(PromotionsListInputs inputs, QWidget *parent)
    : QWidget(parent)
    , _inputs(std::move(inputs))
    , _column(new QVBoxLayout(this))
{
    _column->setContentsMargins(0, 0, 0, 0);
    // Without an injected clock the list uses the system time; filling it in here lets rebuild
    // call `now` unchecked.
    if (!_inputs.now) {
        _inputs.now = [] { return QDateTime::currentDateTime(); };
    }
    // The first build runs inside the constructor, so `promotions` and `findProduct` must already
    // be set in the inputs.
    rebuild();
}

void PromotionsList::rebuild()
{
    _rows = promotionRows(_inputs.promotions(), _inputs.findProduct, _inputs.currencyCode, _inputs.now());
    if (_rows.empty()) {
        clearDrawerLayout(_column);
        // The layout has just been cleared, so the old table must not be reused; null makes the
        // next non-empty rebuild create a new one.
        _table = nullptr;
        auto *empty = new LTextLabel(
            QStringLiteral("Sin promociones. Se dan de alta desde la ficha de cada producto, en Precio."),
            LTextStyle{.size = 14, .colour = QColor::fromRgba(LPalette::muted)});
        empty->setObjectName(QStringLiteral("promociones-vacio"));
        empty->setAlignment(Qt::AlignCenter);
        _column->addWidget(empty, 1);
        return;
    }
    // The sort and cell callbacks capture copies of this snapshot, so they do not depend on
    // `_rows`, which a later rebuild replaces.
    const std::vector<PromotionRow> rows = _rows;
    LDataTableSpec spec;
    // Names are lowercased for sorting so that case does not affect the order. "Origen" has no
    // sort key.
    spec.columns = {
        LDataColumn{
            .label = QStringLiteral("Promoción"),
            .sortKey =
                [rows](int row) { return QVariant(rows.at(static_cast<size_t>(row)).name.toLower()); }},
        LDataColumn{
            .label = QStringLiteral("Vigencia"),
            .width = 150,
            .sortKey = [rows](int row) { return rows.at(static_cast<size_t>(row)).validitySortKey(); }},
        LDataColumn{.label = QStringLiteral("Origen"), .width = 150},
        LDataColumn{.label = QStringLiteral("Estado"), .width = 120, .sortKey = [rows](int row) {
                        return QVariant(rows.at(static_cast<size_t>(row)).state);
                    }}};
    spec.rowCount = static_cast<int>(rows.size());
    spec.buildRow = [rows](int index) {
        const PromotionRow &row = rows.at(static_cast<size_t>(index));
        auto *validity = new LTextLabel(
            row.validity, LTextStyle{.size = 12.5, .colour = QColor::fromRgba(LPalette::muted)});
        validity->setMaxLines(1);
        auto *stateHolder = new QWidget;
        auto *stateRow = new QHBoxLayout(stateHolder);
        stateRow->setContentsMargins(0, 0, 0, 0);
        stateRow->addWidget(new LTag(row.state, stateTone(row.state)));
        // The stretch takes the spare width, keeping the tag at the start of the cell instead of
        // spreading it across the column.
        stateRow->addStretch(1);
        return QList<QWidget *>{nameCell(row), validity, originCell(row), stateHolder};
    };
    spec.emptyText = QStringLiteral("Sin promociones con ese filtro.");
    // The tap handler cannot await, so the coroutine is started detached; open itself copes with
    // the list disappearing meanwhile.
    spec.onRowTap = [this](int row) { runDetached(open(row), QStringLiteral("promociones de un producto")); };
    spec.searchHint = QStringLiteral("Producto o promoción");
    QStringList searchTexts;
    QList<QSet<QString>> rowViews;
    QStringList origins;
    // Search texts, views, origins and keys are parallel to `rows`: entry i of each describes row
    // i, so every pass must append to all four.
    for (const PromotionRow &row : rows) {
        searchTexts << row.searchText();
        // A row belongs to the view of its state and to the catch-all one: a running promotion
        // gets {"todas", "Vigente"}. These strings must equal the view ids below.
        rowViews.append({QStringLiteral("todas"), row.state});
        origins << row.origin;
        spec.rowKeys << QStringLiteral("promocion-") + row.promotion.id;
    }
    spec.searchTexts = searchTexts;
    spec.views = QList<LDataOption>{{QStringLiteral("todas"), QStringLiteral("Todas")},
                                    {QStringLiteral("Vigente"), QStringLiteral("Vigentes")},
                                    {QStringLiteral("Programada"), QStringLiteral("Programadas")},
                                    {QStringLiteral("Terminada"), QStringLiteral("Terminadas")},
                                    {QStringLiteral("Apagada"), QStringLiteral("Apagadas")}};
    spec.rowViews = rowViews;
    spec.groups = {LDataGroup{.id = QStringLiteral("origen"),
                              .label = QStringLiteral("Origen"),
                              .options = {{QStringLiteral("si"), QStringLiteral("Sales Intelligence")},
                                          {QStringLiteral("manual"), QStringLiteral("Manual")}},
                              .values = origins}};
    spec.countLabel = [](int count) { return promotionCountText(count); };
    // An existing table takes the new spec in place. Creation below is reached on the first
    // non-empty build or after an empty one, where the clear also removes the message.
    if (_table) {
        _table->setSpec(spec);
        return;
    }
    clearDrawerLayout(_column);
    _table = new LDataTable(spec);
    _table->setObjectName(QStringLiteral("tabla-promociones"));
    _column->addWidget(_table, 1);
}

QCoro::Task<> PromotionsList::open(int row)
{
    // The index is checked against the current `_rows`, since those rows are what the tap is
    // resolved with.
    if (row < 0 || row >= static_cast<int>(_rows.size()) || !_inputs.openEditor) {
        co_return;
    }
    const std::optional<Product> product =
        _inputs.findProduct(_rows.at(static_cast<size_t>(row)).promotion.productId);
    // A promotion can outlive its product in the list; such a row has nothing to edit, so the tap
    // ends here.
    if (!product) {
        co_return;
    }
    // The list may be destroyed while the editor is open. The guarded pointer is a local of the
    // coroutine, so it can be tested after the await without touching members.
    QPointer<PromotionsList> alive(this);
    QPointer<QWidget> context(this);
    co_await _inputs.openEditor(context, *product);
    if (alive) {
        rebuild();
    }
}
