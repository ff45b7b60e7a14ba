/*
 * Draws the mass change form and its preview, and carries a confirmed change through to saving.
 * The controls write into the logic object, and the widgets are then built anew from its state, so
 * no control is updated in place except the progress bar and its text. On a wide screen the form
 * and the panel stand side by side; on a narrow one they take turns. The main button first makes
 * the plan, then asks, and on a yes starts a job whose signals move the bar and finally show the
 * result. The typed texts live in controllers owned by the screen, so they survive each rebuild.
 */
#include "ui/catalog_tools/bulk_update_screen.h"

#include "data/steps/step_runner.h"
#include "services/detached_task.h"
#include "ui/catalog_tools/catalog_card.h"
#include "ui/catalog_tools/catalog_tool_scaffold.h"
#include "ui/design/buttons/l_buttons.h"
#include "ui/design/buttons/l_choice_chips.h"
#include "ui/design/fields/l_money_field.h"
#include "ui/design/fields/l_select.h"
#include "ui/design/fields/l_text_controller.h"
#include "ui/design/frames/l_scroll_area.h"
#include "ui/design/overlay/l_dialog.h"
#include "ui/design/overlay/l_dialog_boxes.h"
#include "ui/design/overlay/l_form_keys.h"
#include "ui/design/tokens/l_focus_keep.h"
#include "ui/design/tokens/l_icons.h"
#include "ui/design/tokens/l_text_label.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int formWidth = 380;
constexpr int savingWidth = 320;
constexpr int frameMargin = 24;
const QString eyeIcon = QStringLiteral("<path d=\"M2 12s3.5-7 10-7 10 7 10 7-3.5 7-10 7S2 12 2 12z\"/>"
                                       "<circle cx=\"12\" cy=\"12\" r=\"3\"/>");

// `name` ends up in the control's key and `label` is the text shown, decoded as UTF-8. Changing a
// name changes the key by which the control is found.
struct KindChoice
{
    BulkKind kind;
    const char *name;
    const char *label;
};

const KindChoice kindChoices[] = {
    {BulkKind::price, "price", "Precio fijo"},
    {BulkKind::pricePercent, "pricePercent", "Subir o bajar %"},
    {BulkKind::margin, "margin", "Ganancia"},
    {BulkKind::tax, "tax", "Impuesto"},
    {BulkKind::department, "department", "Departamento"},
};

// Empties a layout together with its nested layouts. The widgets are deleted later and not at
// once, because a rebuild often starts inside the callback of a control that is being removed;
// hiding them first keeps the old ones from showing until then.
void clearBulkLayout(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        } else if (QLayout *inner = item->layout()) {
            clearBulkLayout(inner);
        }
        // Deleting a widget's item does not delete the widget. For a nested layout the item is the
        // layout itself, so it has to be emptied before this line.
        delete item;
    }
}

// The label has no parent yet; the layout it is added to gives it one. It gets an object name only
// when a key is passed.
LTextLabel *bulkText(const QString &text, LTextStyle style, const QString &key = {})
{
    auto *label = new LTextLabel(text, style);
    if (!key.isEmpty()) {
        label->setObjectName(key);
    }
    return label;
}

QScrollArea *transparentScroll(QWidget *content)
{
    auto *scroll = new LScrollArea;
    // The content takes the width of the view, so with the horizontal bar off it only scrolls up
    // and down.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->holdSeeThrough(content);
    return scroll;
}

LNote *errorNote(const QString &text)
{
    auto *note = new LNote(text, LTone::red);
    note->setObjectName(QStringLiteral("bulk-error"));
    return note;
}

QWidget *pillRow(const QList<QWidget *> &pills)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    for (QWidget *pill : pills) {
        layout->addWidget(pill);
    }
    // The stretch takes the spare width, so the pills stay together on the left at their own size.
    layout->addStretch(1);
    return row;
}

// An optional department travels through the selects as text, none as an invalid value.
QVariant departmentValue(const std::optional<QString> &department)
{
    return department ? QVariant(*department) : QVariant();
}

// Undoes departmentValue(). Validity is tested and not emptiness, because three cases must stay
// apart: an invalid value is no choice, a valid empty string is "Sin departamento", and any other
// text is a name.
std::optional<QString> departmentOf(const QVariant &value)
{
    return value.isValid() ? std::optional<QString>(value.toString()) : std::nullopt;
}

// One product of the preview: its name, then the old and the new value or why it is skipped. Where
// the row is too narrow to give the name at least half of it beside the values (the panel beside
// the form on a small screen), the values go under the name, so the name keeps the whole row.
class BulkPlanRow final : public QWidget
{
public:
    // Starts side by side, since no width is known yet; the first resize decides whether the
    // values move below the name.
    BulkPlanRow(LTextLabel *name, QWidget *values)
        : _name(name)
        , _values(values)
        , _grid(new QGridLayout(this))
    {
        setObjectName(QStringLiteral("bulk-row"));
        _grid->setContentsMargins(14, 8, 14, 8);
        _grid->setHorizontalSpacing(8);
        _grid->setVerticalSpacing(2);
        _grid->setColumnStretch(0, 1);
        arrange();
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        const int room =
            contentsRect().width() - _grid->contentsMargins().left() - _grid->contentsMargins().right();
        const int beside = room - _values->sizeHint().width() - _grid->horizontalSpacing();
        // In a row 400 wide, 372 remain inside the margins. Values 200 wide leave 164 for the
        // name: a name wanting 300 is owed half the row, 186, so the values go below; a name
        // wanting 100 fits in the 164 and stays beside them.
        const bool stacked = beside < std::min(_name->sizeHint().width(), room / 2);
        // The grid is only touched when the answer changes, so an ordinary resize does not lay the
        // row out again.
        if (stacked != _stacked) {
            _stacked = stacked;
            arrange();
        }
    }

private:
    // Both widgets leave the grid before they go back in, or they would hold their old cells as
    // well. On the first call there is nothing to remove, which does no harm.
    void arrange()
    {
        _grid->removeWidget(_name);
        _grid->removeWidget(_values);
        if (_stacked) {
            // Spans both columns, so the name gets the width the values column would have taken.
            _grid->addWidget(_name, 0, 0, 1, 2);
            _grid->addWidget(_values, 1, 0, 1, 2, Qt::AlignRight);
        } else {
            _grid->addWidget(_name, 0, 0);
            _grid->addWidget(_values, 0, 1);
        }
    }

    LTextLabel *_name;
    QWidget *_values;
    QGridLayout *_grid;
    bool _stacked = false;
};

QWidget *bulkRow(const BulkRowText &row)
{
    // The reason alone decides the shape of the row: with one, it stands in place of the values
    // and the name is muted.
    const bool skipped = !row.skipReason.isEmpty();
    auto *name =
        bulkText(row.description,
                 {.weight = 700, .colour = QColor::fromRgba(skipped ? LPalette::muted : LPalette::ink)});
    name->setMaxLines(1);
    auto *values = new QWidget;
    auto *layout = new QHBoxLayout(values);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    if (skipped) {
        layout->addWidget(bulkText(
            row.skipReason, {.weight = 700, .colour = QColor::fromRgba(toneColors(LTone::amber).ink)}));
        return new BulkPlanRow(name, values);
    }
    // Without an old value the row starts at the arrow and shows only the new one.
    if (!row.before.isEmpty()) {
        layout->addWidget(bulkText(row.before, {.colour = QColor::fromRgba(LPalette::muted)}));
    }
    layout->addWidget(bulkText(QStringLiteral("→"), {.colour = QColor::fromRgba(LPalette::muted)}));
    layout->addWidget(bulkText(
        row.after,
        {.weight = 700, .colour = QColor::fromRgba(LPalette::accent), .figures = LFigures::tabular}));
    return new BulkPlanRow(name, values);
}

} // namespace

// The logic takes its selector from _inputs and not from the parameter, which has been moved from
// by then. Asking for the subtitle below already runs the selector once, with no filter set.
BulkUpdateScreen::BulkUpdateScreen(BulkUpdateInputs inputs, const CurrencyCatalog &currencies,
                                   QWidget *parent)
    : QWidget(parent)
    , _inputs(std::move(inputs))
    , _logic(_inputs.selector, currencies)
    , _search(new LTextController({}, this))
    , _value(new LTextController({}, this))
{
    setObjectName(QStringLiteral("bulk-update-screen"));
    _bodyHost = new QWidget;
    _body = new QHBoxLayout(_bodyHost);
    _body->setContentsMargins(0, 0, 0, 0);
    _body->setSpacing(16);
    auto *frame = new CatalogToolScaffold({.title = QStringLiteral("Cambio masivo"),
                                           .subtitle = _logic.subtitle(),
                                           .body = _bodyHost,
                                           .onBack = _inputs.onClose});
    // The label belongs to the frame and is looked up by its object name. It may not be found, so
    // its users check it first.
    _subtitle = frame->findChild<LTextLabel *>(QStringLiteral("catalog-tool-subtitle"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame);
    rebuild();
    // Enter in a field and F12 do what the main button shows at that moment: first the preview,
    // then the change, which still asks before saving.
    new LFormKeys(*this, [this] { pressPrimary(); });
}

// Picks the action from the state of the logic: no plan means preview, a plan with changes means
// apply. A plan in which all is skipped, or a save under way, makes the key do nothing.
void BulkUpdateScreen::pressPrimary()
{
    if (_logic.isSaving()) {
        return;
    }
    if (!_logic.plan()) {
        preview();
    } else if (_logic.changingCount() > 0) {
        apply();
    }
}

void BulkUpdateScreen::preview()
{
    _logic.preview();
    // Needed after a refused value too, since the rebuild is what puts the error on the screen.
    rebuild();
}

void BulkUpdateScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The body is the screen less the frame's wide margins.
    const bool wide = event->size().width() - 2 * frameMargin >= CatalogToolScaffold::wideFrom;
    // Rebuilds only when the width crosses the limit. Doing it on every resize would replace the
    // controls again and again while a window is dragged.
    if (wide != _wide) {
        _wide = wide;
        rebuild();
    }
}

void BulkUpdateScreen::rebuild()
{
    // Every choice redraws the form: the keyboard stays on the control that made it (a department
    // chosen by keys left the focus on the shell's "Cerrar turno", one Enter from closing the
    // shift), or goes to the button that stands where the last one went.
    const LFocusKeep keep(this);
    // The focus must be noted before this call, because the control that holds it is removed here.
    // The names given to restore() below are the main buttons of the preview and of the form.
    rebuildBody();
    keep.restore({QStringLiteral("bulk-apply"), QStringLiteral("bulk-preview")});
}

// Replaces the whole body with one of three shapes: form and panel side by side, the form alone,
// or the panel alone. The last two are for narrow screens and depend on whether there is a plan or
// a save to show.
void BulkUpdateScreen::rebuildBody()
{
    if (_subtitle) {
        _subtitle->setText(_logic.subtitle());
    }
    clearBulkLayout(_body);
    // Both widgets have just been marked for deletion. A progress signal arriving later must find
    // null here and not a pointer to a removed bar; panel() sets them again while a save runs.
    _progress = nullptr;
    _progressText = nullptr;
    const bool showsPanel = _logic.plan() || _logic.isSaving();
    if (_wide) {
        auto *formCard = new CatalogCard(form(), {0, 0, 0, 0});
        formCard->setFixedWidth(formWidth);
        // The form goes in first and the panel second. refresh() counts on this order when it
        // replaces the item at index 1.
        _body->addWidget(formCard);
        _body->addWidget(panel(), 1);
        return;
    }
    if (!showsPanel) {
        auto *column = new QVBoxLayout;
        column->addWidget(new CatalogCard(form(), {0, 0, 0, 0}), 1);
        // The panel that shows the result on a wide screen is not built here, so the message goes
        // below the form.
        if (!_logic.resultMessage().isEmpty()) {
            column->addWidget(
                bulkText(_logic.resultMessage(),
                         {.size = 17, .weight = 700, .colour = QColor::fromRgba(LPalette::secondary)},
                         QStringLiteral("bulk-result")));
        }
        _body->addLayout(column, 1);
        return;
    }
    auto *column = new QVBoxLayout;
    // The button is left out during a save: dropPlan() would clear the plan from which
    // finishApply() works out what is still to be saved.
    if (!_logic.isSaving()) {
        column->addWidget(new LSecondaryButton({.key = QStringLiteral("bulk-back-to-form"),
                                                .label = QStringLiteral("Cambiar el filtro"),
                                                .onPressed =
                                                    [this] {
                                                        _logic.dropPlan();
                                                        rebuild();
                                                    }}),
                          0, Qt::AlignLeft);
    }
    if (!_logic.error().isEmpty()) {
        // The form is out of sight here, and a failed save must be read.
        column->addWidget(errorNote(_logic.error()));
    }
    column->addWidget(panel(), 1);
    _body->addLayout(column, 1);
}

// The lighter update for typing. A new text has dropped the plan and perhaps changed the count,
// but rebuilding the form would replace the very field being typed in.
void BulkUpdateScreen::refresh()
{
    // Typing keeps its field: only the count and the panel follow it, unless the narrow layout
    // must switch between the form and the preview.
    if (!_wide || _body->count() < 2) {
        rebuild();
        return;
    }
    if (_subtitle) {
        _subtitle->setText(_logic.subtitle());
    }
    // Index 1 is the panel. Taking it out of the layout hands over the item but leaves the widget
    // alive, so each is disposed of separately.
    QLayoutItem *old = _body->takeAt(1);
    if (old->widget()) {
        old->widget()->hide();
        old->widget()->deleteLater();
    }
    delete old;
    // The bar and its text may have been inside the panel just removed.
    _progress = nullptr;
    _progressText = nullptr;
    _body->addWidget(panel(), 1);
}

// Builds the form afresh from the logic, so every control starts from the stored choice. The
// choice controls answer with rebuild() and the text fields with refresh().
QWidget *BulkUpdateScreen::form()
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    const LTextStyle heading{.size = 15, .weight = 700};
    column->addWidget(bulkText(QStringLiteral("1 · ¿A cuáles?"), heading));
    // The field borrows _search, which belongs to the screen, so a new field after a rebuild shows
    // the text already typed.
    column->addWidget(new LSearchField({.fieldKey = QStringLiteral("bulk-text"),
                                        .controller = _search,
                                        .hint = QStringLiteral("Nombre o código (vacío: todos)"),
                                        .onChanged = [this](const QString &text) {
                                            _logic.setSearchText(text);
                                            refresh();
                                        }}));
    // The first option carries an invalid value, which departmentOf() turns into no filter at all.
    QList<LSelectOption> departments{{QVariant(), QStringLiteral("Todos")}};
    for (const QString &name : _inputs.departmentNames) {
        departments.append({name, name});
    }
    // An empty but valid string, so it filters for products without a department instead of
    // lifting the filter like the first option.
    departments.append({QString(), QStringLiteral("Sin departamento")});
    column->addWidget(new LSelect({.key = QStringLiteral("bulk-department"),
                                   .value = departmentValue(_logic.departmentFilter()),
                                   .options = departments,
                                   .onChanged =
                                       [this](const QVariant &value) {
                                           _logic.setDepartmentFilter(departmentOf(value));
                                           rebuild();
                                       },
                                   .label = QStringLiteral("Departamento")}));
    QList<QWidget *> filters;
    for (const auto &[filter, key, label] : {std::tuple{CatalogFilter::all, "all", "Todos"},
                                             std::tuple{CatalogFilter::priced, "priced", "Con precio"},
                                             std::tuple{CatalogFilter::unpriced, "unpriced", "Sin precio"}}) {
        // The filter is copied into the lambda under its own name, as the loop variable is gone by
        // the time the pill is pressed.
        filters.append(new LFilterPill({.key = QStringLiteral("bulk-filter-") + QLatin1String(key),
                                        .label = QString::fromUtf8(label),
                                        .selected = _logic.productFilter() == filter,
                                        .onTap = [this, chosen = filter] {
                                            _logic.setProductFilter(chosen);
                                            rebuild();
                                        }}));
    }
    column->addWidget(pillRow(filters));
    column->addWidget(bulkText(QStringLiteral("2 · ¿Qué cambia?"), heading));
    auto *kinds = new QWidget;
    auto *kindFlow = new QGridLayout(kinds);
    kindFlow->setContentsMargins(0, 0, 0, 0);
    kindFlow->setSpacing(8);
    int index = 0;
    for (const KindChoice &choice : kindChoices) {
        auto *pill = new LFilterPill({.key = QStringLiteral("bulk-kind-") + QLatin1String(choice.name),
                                      .label = QString::fromUtf8(choice.label),
                                      .selected = _logic.kind() == choice.kind,
                                      .onTap = [this, kind = choice.kind] {
                                          // The text is held twice, in the field's controller and
                                          // in the logic. setKind() clears only the logic's copy,
                                          // so the controller is cleared here or the new field
                                          // would show a value the logic no longer has.
                                          _value->setText({});
                                          _logic.setKind(kind);
                                          rebuild();
                                      }});
        // Three pills to a row: the fourth, with index 3, starts the second row, and the fifth,
        // with index 4, goes to its second column.
        kindFlow->addWidget(pill, index / 3, index % 3);
        ++index;
    }
    column->addWidget(kinds);
    column->addWidget(valueInput());
    if (!_logic.error().isEmpty()) {
        column->addWidget(errorNote(_logic.error()));
    }
    column->addWidget(new LPrimaryButton({.key = QStringLiteral("bulk-preview"),
                                          .label = QStringLiteral("Ver cómo quedan"),
                                          .onPressed = [this] { preview(); },
                                          .icon = LIconRef{.markup = eyeIcon},
                                          .fullWidth = true}));
    column->addStretch(1);
    return transparentScroll(content);
}

// Builds only the input that the current kind needs. Price, percentage and margin share one field
// key and one controller; tax and department are chosen from lists and use no text.
QWidget *BulkUpdateScreen::valueInput()
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    const auto field = [this](const char *label, const char *hint) {
        return new LTextField({.fieldKey = QStringLiteral("bulk-value"),
                               .controller = _value,
                               .label = QString::fromUtf8(label),
                               .hint = QString::fromUtf8(hint),
                               .onChanged =
                                   [this](const QString &text) {
                                       _logic.setValueText(text);
                                       refresh();
                                   },
                               .keyboardType = LKeyboardType::decimal});
    };
    const auto rounding = [this] {
        // The values are cents, given as qint64 like roundTo() so that the current one matches an
        // option: with 50 a price ends in .00 or .50. Only the percentage and margin changes carry
        // this rounding, so the fixed price does not offer it.
        return new LSelect({.key = QStringLiteral("bulk-round"),
                            .value = _logic.roundTo(),
                            .options = {{qint64{1}, QStringLiteral("Al centavo")},
                                        {qint64{50}, QStringLiteral("A 50 centavos")},
                                        {qint64{100}, QStringLiteral("A peso cerrado")}},
                            .onChanged =
                                [this](const QVariant &value) {
                                    _logic.setRoundTo(value.toLongLong());
                                    rebuild();
                                },
                            .label = QStringLiteral("Redondear el precio")});
    };
    switch (_logic.kind()) {
    case BulkKind::price:
        column->addWidget(field("Precio nuevo", "$25.00"));
        break;
    case BulkKind::pricePercent:
        column->addWidget(field("Porcentaje", "8 para subir, -5 para bajar"));
        column->addWidget(rounding());
        break;
    case BulkKind::margin:
        column->addWidget(field("Ganancia sobre el costo (%)", "30"));
        column->addWidget(
            bulkText(QStringLiteral("El precio se calcula del costo. Los que no tienen costo se saltan."),
                     {.size = 13, .colour = QColor::fromRgba(LPalette::muted)}));
        column->addWidget(rounding());
        break;
    case BulkKind::tax: {
        QList<LSelectOption> rates;
        for (const TaxRate &rate : TaxRate::builtIn()) {
            // The code is the value kept by the logic, which looks the rate up again by that code
            // when it builds the change.
            rates.append({rate.code, rate.label});
        }
        column->addWidget(new LSelect({.key = QStringLiteral("bulk-tax"),
                                       .value = _logic.taxCode(),
                                       .options = rates,
                                       .onChanged =
                                           [this](const QVariant &value) {
                                               _logic.setTaxCode(value.toString());
                                               rebuild();
                                           },
                                       .label = QStringLiteral("Impuesto")}));
        break;
    }
    case BulkKind::department: {
        QList<LSelectOption> targets;
        for (const QString &name : _inputs.departmentNames) {
            targets.append({name, name});
        }
        // Unlike the filter's list, this one has no option for all. Until something is picked the
        // target stays unset, and the preview asks for a department.
        targets.append({QString(), QStringLiteral("Sin departamento")});
        column->addWidget(new LSelect({.key = QStringLiteral("bulk-target-department"),
                                       .value = departmentValue(_logic.targetDepartment()),
                                       .options = targets,
                                       .onChanged =
                                           [this](const QVariant &value) {
                                               _logic.setTargetDepartment(departmentOf(value));
                                               rebuild();
                                           },
                                       .label = QStringLiteral("Mover a")}));
        break;
    }
    }
    return box;
}

// Shows the first that applies: the save under way, the plan, the last result, or a hint on what
// to do.
QWidget *BulkUpdateScreen::panel()
{
    auto *host = new QWidget;
    host->setObjectName(QStringLiteral("bulk-panel"));
    auto *column = new QVBoxLayout(host);
    column->setContentsMargins(0, 0, 0, 0);
    // Tested before the plan, because the plan is still there during a save and would otherwise
    // hide the progress.
    if (_logic.isSaving()) {
        // Counts only the products that change; the skipped ones are not part of the work the bar
        // measures.
        const int total = _logic.changingCount();
        _progress = new QProgressBar;
        _progress->setObjectName(QStringLiteral("bulk-progress"));
        _progress->setRange(0, total);
        // Starts from the stored count and not from zero, so a rebuild in the middle of a save, as
        // when the window crosses the wide limit, does not set the bar back.
        _progress->setValue(_logic.savedSoFar());
        _progress->setTextVisible(false);
        _progress->setFixedSize(savingWidth, 6);
        _progressText = bulkText(_logic.savingText(), {.colour = QColor::fromRgba(LPalette::muted)},
                                 QStringLiteral("bulk-saving"));
        column->addStretch(1);
        column->addWidget(_progress, 0, Qt::AlignHCenter);
        column->addWidget(_progressText, 0, Qt::AlignHCenter);
        column->addStretch(1);
        return host;
    }
    if (_logic.plan()) {
        return planPanel();
    }
    column->addStretch(1);
    if (!_logic.resultMessage().isEmpty()) {
        column->addWidget(
            bulkText(_logic.resultMessage(),
                     {.size = 17, .weight = 700, .colour = QColor::fromRgba(LPalette::secondary)},
                     QStringLiteral("bulk-result")),
            0, Qt::AlignHCenter);
    } else {
        column->addWidget(
            bulkText(QStringLiteral("Escoge el filtro y el cambio, y revisa cómo quedan antes de guardar."),
                     {.colour = QColor::fromRgba(LPalette::muted)}, QStringLiteral("bulk-hint")),
            0, Qt::AlignHCenter);
    }
    column->addStretch(1);
    return host;
}

QWidget *BulkUpdateScreen::planPanel()
{
    auto *host = new QWidget;
    host->setObjectName(QStringLiteral("bulk-panel"));
    auto *column = new QVBoxLayout(host);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(
        bulkText(_logic.planHeader(), {.size = 17, .weight = 700}, QStringLiteral("bulk-header")));
    auto *list = new QWidget;
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    // The rows are limited by shownRows(), while the header and the button count the whole plan.
    // With 2,000 changes the list shows the first 300 and the button still names 2,000.
    for (const BulkRowText &row : _logic.shownRows()) {
        rows->addWidget(bulkRow(row));
    }
    rows->addStretch(1);
    column->addWidget(new CatalogCard(transparentScroll(list), {0, 0, 0, 0}), 1);
    // With nothing to change the button gets an empty callback. pressPrimary() makes the same test
    // for the keyboard, and beginApply() once more.
    column->addWidget(new LPrimaryButton({.key = QStringLiteral("bulk-apply"),
                                          .label = _logic.applyLabel(),
                                          .onPressed = _logic.changingCount() > 0
                                                           ? std::function<void()>([this] { apply(); })
                                                           : std::function<void()>(),
                                          .icon = LIconRef{.markup = LIcons::check()}}),
                      0, Qt::AlignRight);
    return host;
}

// Button and key callbacks cannot wait for an answer, so the question and what follows run as a
// detached coroutine.
void BulkUpdateScreen::apply()
{
    runDetached(applyAsync(), QStringLiteral("bulk change"));
}

QCoro::Task<> BulkUpdateScreen::applyAsync()
{
    // Claimed before the dialog opens, so a second press while the question is up ends here and
    // does not open another one. From here on the claim must be released by cancelApply() or
    // progress().
    if (!_logic.beginApply()) {
        co_return;
    }
    // The screen can be destroyed while the dialog waits. After the wait this pointer must be
    // checked before any member is used.
    const QPointer<BulkUpdateScreen> self(this);
    QCoro::Task<bool> asking = showLConfirmAsync(
        this,
        {.title = _logic.confirmTitle(),
         .message = _inputs.withServer
                        ? QStringLiteral("Se guarda de inmediato y sube al panel cuando haya señal. Para "
                                         "deshacerlo habría que hacer el cambio contrario.")
                        : QStringLiteral("Se guarda de inmediato en esta caja. Para deshacerlo habría "
                                         "que hacer el cambio contrario."),
         .confirmLabel = QStringLiteral("Sí, cambiar"),
         .cancelKey = QStringLiteral("bulk-confirm-cancel"),
         .confirmKey = QStringLiteral("bulk-confirm-yes"),
         .key = QStringLiteral("bulk-confirm"),
         .tone = LTone::amber});
    const bool yes = co_await std::move(asking);
    if (!self) {
        co_return;
    }
    if (!yes) {
        // Without this the logic would still count the question as open and refuse every later
        // attempt. The plan stays, so the preview remains as it was.
        _logic.cancelApply();
        co_return;
    }
    // Goes before the rebuild, which then finds the logic saving and draws the bar in place of the
    // plan.
    _logic.progress(0);
    rebuild();
    // plan() gives a const reference, so the logic keeps its own plan. It needs it for the totals
    // during the save and for what is left if the save stops halfway.
    follow(_inputs.apply(*_logic.plan()));
}

// Ties the screen to the job that saves. Progress only moves the existing bar, while the end of
// the job closes the saving state and redraws everything.
void BulkUpdateScreen::follow(const QPointer<StepJob> &job)
{
    _saving = job;
    if (!job) {
        // With no job there will be no signal to end the save, so it is closed here as a failure;
        // otherwise the screen would stay on the progress bar.
        _logic.finishApply({.error = QStringLiteral("No se pudo empezar a guardar.")});
        rebuild();
        return;
    }
    // Connected with the screen as context: when it closes, the job goes on and nobody listens.
    connect(job, &StepJob::progressed, this, [this](int done) {
        _logic.progress(done);
        // panel() sets the bar and its text together and they are cleared together, so one check
        // covers both.
        if (_progress) {
            _progress->setValue(done);
            _progressText->setText(_logic.savingText());
        }
    });
    connect(job, &StepJob::ended, this, [this, job] {
        // The lambda holds the job through a guarded pointer, which turns null if the job is
        // deleted; its result can only be read while it exists.
        if (!job) {
            return;
        }
        _saving = nullptr;
        // The result goes into the logic before the rebuild, which then shows either the closing
        // message or the error with the products still planned.
        _logic.finishApply(bulkApplyResultOf(*job));
        rebuild();
    });
}
