/*
 * Draws the import of a product catalogue in four stages, pick, review, importing and done, from
 * the state kept in _logic. Handlers change _logic and call rebuild, which replaces the stage's
 * widgets with new ones. Picking, saving the report and asking before the import are coroutines:
 * _busy keeps another from starting while one waits, and a guarded pointer tells after the wait
 * whether the screen still exists. The import itself runs in follow, which can outlast the screen
 * and reports through showProgress, showResult or showFailure.
 */
#include "ui/catalog_tools/catalog_import_screen.h"

#include "data/catalog_import/import_file.h"
#include "data/database/failure_message.h"
#include "domain/base/user_error.h"
#include "l10n/money_format.h"
#include "services/detached_task.h"
#include "ui/catalog_tools/catalog_card.h"
#include "ui/catalog_tools/catalog_import_files.h"
#include "ui/catalog_tools/catalog_tool_scaffold.h"
#include "ui/design/buttons/l_buttons.h"
#include "ui/design/buttons/l_choice_chips.h"
#include "ui/design/buttons/l_switch_row.h"
#include "ui/design/fields/l_select.h"
#include "ui/design/frames/l_scroll_area.h"
#include "ui/design/frames/l_wrap.h"
#include "ui/design/overlay/l_dialog.h"
#include "ui/design/overlay/l_dialog_boxes.h"
#include "ui/design/overlay/l_overlay.h"
#include "ui/design/overlay/l_toast.h"
#include "ui/design/tokens/l_focus_keep.h"
#include "ui/design/tokens/l_icons.h"
#include "ui/design/tokens/l_text.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int mappingWidth = 360;
constexpr int progressWidth = 360;
// Measured on the whole screen, not on the column that holds the actions.
constexpr int actionsInRowFrom = 1000;
// These three limit only the rows drawn; the import and the report work on the full lists.
constexpr int previewRows = 8;
constexpr int reviewErrorRows = 200;
constexpr int doneErrorRows = 50;

const QString importUploadIcon =
    QStringLiteral("<path d=\"M6 3h9l4 4v14H6z\"/><path d=\"M12 17v-7M9 13l3-3 3 3\"/>");

// The key becomes the object name, by which a label can be found; without a key it stays unnamed.
// Callers with a number in a fixed width set the limit of lines to one themselves.
LTextLabel *importText(const QString &text, qreal size, int weight, QRgb colour, const QString &key = {})
{
    auto *label =
        new LTextLabel(text, LTextStyle{.size = size, .weight = weight, .colour = QColor::fromRgba(colour)});
    label->setMaxLines(0);
    if (!key.isEmpty()) {
        label->setObjectName(key);
    }
    return label;
}

QRgb importGreen()
{
    return toneColors(LTone::green).ink;
}

// A scrolling column for a stage's content.
QWidget *importScrolled(QWidget *content)
{
    auto *scroll = new LScrollArea;
    scroll->setWidgetResizable(true);
    // With no sideways scrolling the content has to fit the width it is given, which is why the
    // stages use wrapping rows and cut long codes.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->holdSeeThrough(content);
    return scroll;
}

QWidget *importFigure(const QString &key, int count, QRgb colour, const QString &label)
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    // The key names the number itself, not the box around it or its caption.
    column->addWidget(importText(groupedCount(count), 28, 800, colour, key));
    column->addWidget(importText(label, 12, 500, LPalette::muted));
    return box;
}

QWidget *importErrorRow(const ImportRowError &error)
{
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("import-error-row-") + QString::number(error.row));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 2, 0, 2);
    line->setSpacing(10);
    auto *number =
        importText(QStringLiteral("Renglón ") + QString::number(error.row), 13, 600, LPalette::muted);
    number->setMaxLines(1);
    number->setFixedWidth(96);
    line->addWidget(number);
    auto *text = new QWidget;
    auto *texts = new QVBoxLayout(text);
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(0);
    // A row that failed without a known code shows a dash, so the message below it keeps its
    // place.
    auto *code = new LText(error.code.value_or(QStringLiteral("—")), LTextStyle{.size = 13, .mono = true});
    code->setMinimumWidth(50);
    texts->addWidget(code);
    texts->addWidget(importText(error.message, 13, 500, LPalette::danger));
    line->addWidget(text, 1);
    return row;
}

QWidget *importErrorList(const std::vector<ImportRowError> &errors, int shown)
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    // The list is cut without a word about the rest. With 300 errors the review draws 200 and the
    // last stage 50, while the saved report has them all.
    const int count = std::min(static_cast<int>(errors.size()), shown);
    for (int index = 0; index < count; ++index) {
        column->addWidget(importErrorRow(errors[static_cast<std::size_t>(index)]));
    }
    return box;
}

// Gives true only when the owner presses "Importar"; closing the dialog in another way counts as
// no.
QCoro::Task<bool> confirmImport(QPointer<QWidget> context, QStringList lines)
{
    // The lines are copied into the builder, so it does not depend on this function's own list.
    LDialogBuilder builder = [lines](LRoute &route) -> QWidget * {
        const QPointer<LRoute> target(&route);
        QList<QWidget *> body;
        for (const QString &line : lines) {
            body << importText(line, 14, 500, LPalette::ink);
        }
        return new LDialog(
            {.key = QStringLiteral("import-confirm"),
             .title = QStringLiteral("¿Importar?"),
             .tone = LTone::blue,
             .body = body,
             .confirmFooter = LDialogConfirmFooter{.confirmKey = QStringLiteral("import-confirm-run"),
                                                   .confirmLabel = QStringLiteral("Importar"),
                                                   .onConfirm =
                                                       [target] {
                                                           if (target) {
                                                               target->close(true);
                                                           }
                                                       },
                                                   .cancelKey = QStringLiteral("import-confirm-cancel")},
             .maxWidth = 560});
    };
    QCoro::Task<QVariant> shown = showLDialogAsync(context.data(), std::move(builder));
    const QVariant closed = co_await std::move(shown);
    // A dialog closed without an answer gives an invalid value, which is read as a refusal.
    co_return closed.isValid() && closed.toBool();
}

} // namespace

// _logic is built from _inputs, so the class must declare _inputs first: members are initialised
// in the order of their declaration, not of this list.
CatalogImportScreen::CatalogImportScreen(CatalogImportInputs inputs, const CurrencyCatalog &currencies,
                                         QWidget *parent)
    : QWidget(parent)
    , _inputs(std::move(inputs))
    , _currencies(currencies)
    , _logic(_inputs.stockEnabled)
{
    setObjectName(QStringLiteral("catalog-import-screen"));
    auto *stageHost = new QWidget;
    // This layout belongs to the host handed to the scaffold as its body. rebuild empties and
    // fills it, while the scaffold around it stays for the life of the screen.
    _stage = new QVBoxLayout(stageHost);
    _stage->setContentsMargins(0, 0, 0, 0);
    _tool = new CatalogToolScaffold({.title = QStringLiteral("Importar catálogo"),
                                     .subtitle = _logic.subtitle(),
                                     .body = stageHost,
                                     .onBack = _inputs.onClose});
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_tool);
    // Comes last because rebuild already needs both the stage's layout and the scaffold, whose
    // subtitle it sets.
    rebuild();
}

void CatalogImportScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int width = event->size().width();
    const bool wide = width >= CatalogToolScaffold::wideFrom;
    const bool actionsInRow = width >= actionsInRowFrom;
    // Rebuilding for every pixel of a drag would throw the selects away again and again, so only
    // crossing a threshold counts. Going from 990 to 1010 wide, for example, turns _actionsInRow
    // on.
    if (wide != _wide || actionsInRow != _actionsInRow) {
        _wide = wide;
        _actionsInRow = actionsInRow;
        // Only the review reads the two flags. They are stored at the other stages as well, so the
        // next review is built for the right width.
        if (_logic.stage() == ImportStage::review) {
            rebuild();
        }
    }
}

// The timer has the screen as its context, so the call is dropped if the screen is destroyed
// before it fires.
void CatalogImportScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // After the frame has taken the focus for its own keys.
    QTimer::singleShot(0, this, [this] { focusMainButton(); });
}

void CatalogImportScreen::focusMainButton()
{
    // A refused file leaves "Importar" disabled: "Otro archivo" is then the way on, rather than
    // the shell's "Cerrar turno" that the window's focus chain would reach.
    static const QStringList mainKeys{QStringLiteral("import-choose-file"), QStringLiteral("import-run"),
                                      QStringLiteral("import-again"), QStringLiteral("import-other-file")};
    // A hidden screen must not take the keyboard from what is in front of it; showEvent asks for
    // the focus again when it appears.
    if (!isVisible()) {
        return;
    }
    // The order decides. In the review "import-run" comes before "import-other-file", so the
    // second gets the focus only while the first is disabled. The other two keys belong to the
    // pick and done stages.
    for (const QString &key : mainKeys) {
        for (QWidget *button : findChildren<QWidget *>(key)) {
            if (button->isVisible() && button->isEnabled()) {
                button->setFocus(Qt::OtherFocusReason);
                return;
            }
        }
    }
}

void CatalogImportScreen::rebuild()
{
    // Within a stage (a column mapped by keys, an option switched) the keyboard stays where it
    // was; a new stage starts on its main button.
    const bool sameStage = _drawnStage == _logic.stage();
    // Stored only after the comparison above, which needs the stage drawn last time.
    _drawnStage = _logic.stage();
    // Has to be taken before the layout is cleared, because the widget that holds the focus goes
    // away with the old stage.
    const LFocusKeep keep(this);
    lClearLayout(_stage);
    _tool->setSubtitle(_logic.subtitle());
    switch (_logic.stage()) {
    case ImportStage::pick:
        _stage->addWidget(pickStage());
        break;
    case ImportStage::review:
        _stage->addWidget(reviewStage());
        break;
    case ImportStage::importing:
        _stage->addWidget(importingStage());
        break;
    case ImportStage::done:
        _stage->addWidget(doneStage());
        break;
    }
    // After a change of stage the old focus has no counterpart, so it is not restored.
    if (sameStage) {
        keep.restore();
    }
    // Waits for the next turn of the event loop, when the new widgets are in place. Within a stage
    // the main button takes the focus only if restoring left it outside the screen or nowhere, as
    // when the focused control was not built again.
    QTimer::singleShot(0, this, [this, sameStage] {
        if (!sameStage || !isAncestorOf(QApplication::focusWidget())) {
            focusMainButton();
        }
    });
}

QWidget *CatalogImportScreen::pickStage()
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setSpacing(12);
    column->addWidget(importText(QStringLiteral("¿De dónde viene tu catálogo?"), 18, 800, LPalette::ink));
    auto *pills = new QWidget;
    auto *flow = new LWrapLayout(8, 8, pills);
    const std::optional<MigrationTemplate> &current = _logic.migration();
    // Stands for no template: it is selected while none is set, and tapping it clears the choice
    // so that open detects one from the table.
    flow->addWidget(new LFilterPill({.key = QStringLiteral("import-template-auto"),
                                     .label = QStringLiteral("Lo detecto solo"),
                                     .selected = !current,
                                     .onTap = [this] {
                                         _logic.chooseTemplate(std::nullopt);
                                         rebuild();
                                     }}));
    for (const MigrationTemplate &migration : migrationTemplates()) {
        flow->addWidget(new LFilterPill({.key = QStringLiteral("import-template-") + migration.id,
                                         .label = migration.label,
                                         .selected = current && current->id == migration.id,
                                         .onTap = [this, id = migration.id] {
                                             _logic.chooseTemplate(id);
                                             rebuild();
                                         }}));
    }
    column->addWidget(pills);
    if (current) {
        column->addWidget(
            importText(current->hint, 13, 400, LPalette::muted, QStringLiteral("import-template-hint")));
    }
    column->addWidget(importText(
        QStringLiteral(
            "Acepta CSV (separado por comas o punto y coma) y Excel, .xlsx o el .xls de Excel 97-2003 que "
            "exporta eleventa. Debe traer al menos código, descripción y precio."),
        14, 400, LPalette::secondaryText));
    auto *buttons = new QWidget;
    auto *buttonFlow = new LWrapLayout(8, 8, buttons);
    // Both buttons lead to pick; the flag only says whether the path is typed or chosen in the
    // platform's dialog.
    buttonFlow->addWidget(new LPrimaryButton({.key = QStringLiteral("import-choose-file"),
                                              .label = QStringLiteral("Escoger archivo"),
                                              .onPressed = [this] { pick(false); },
                                              .icon = LIconRef{.markup = importUploadIcon},
                                              .autofocus = true}));
    buttonFlow->addWidget(new LSecondaryButton({.key = QStringLiteral("import-type-path"),
                                                .label = QStringLiteral("Escribir la ruta"),
                                                .onPressed = [this] { pick(true); }}));
    column->addWidget(buttons);
    // The message stays until a file is opened with success, since open clears it. A cancelled
    // pick leaves it on the screen.
    if (_logic.error()) {
        auto *note = new LNote(*_logic.error(), LTone::red);
        note->setObjectName(QStringLiteral("import-error"));
        column->addWidget(note);
    }
    column->addStretch(1);
    auto *card = new QWidget;
    auto *cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(0, 0, 0, 0);
    cardColumn->addWidget(new CatalogCard(content));
    // The stretch takes the spare height, so the card is only as tall as its content.
    cardColumn->addStretch(1);
    return importScrolled(card);
}

QWidget *CatalogImportScreen::mappingCard()
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setSpacing(10);
    column->addWidget(importText(QStringLiteral("Columnas"), 16, 800, LPalette::ink));
    const std::optional<MigrationTemplate> &current = _logic.migration();
    column->addWidget(importText(current ? QStringLiteral("Plantilla: ") + current->label
                                         : QStringLiteral("Detectadas por el encabezado"),
                                 13, 500, LPalette::muted, QStringLiteral("import-template-line")));
    // The choices are the same for all fields, so the list is built once and given to each select.
    QList<LSelectOption> columns;
    for (const ImportColumnOption &option : _logic.columnOptions()) {
        // The select works with plain values, so -1 stands for "— no importar —". Real columns
        // start at 0 and cannot clash with it.
        columns << LSelectOption{.value = option.column ? QVariant(*option.column) : QVariant(-1),
                                 .label = option.label};
    }
    for (const ImportField field : importFields()) {
        // A field without a column selects the -1 choice.
        const std::optional<int> mapped = _logic.mapping().columnOf(field);
        const QString label =
            importFieldLabel(field) + (isRequiredImportField(field) ? QStringLiteral(" *") : QString());
        column->addWidget(new LSelect(
            {.key = QStringLiteral("map-") + importFieldKey(field),
             .value = QVariant(mapped.value_or(-1)),
             .options = columns,
             .onChanged =
                 [this, field](const QVariant &value) {
                     const int chosen = value.toInt();
                     // Turns the select's value back into a column: 1 maps the second column,
                     // while -1 becomes none and unmaps the field.
                     _logic.setColumn(field, chosen < 0 ? std::nullopt : std::optional<int>(chosen));
                     // The new mapping has been validated by now, so the rebuild also renews the
                     // figures, the preview and the import button.
                     rebuild();
                 },
             .label = label}));
    }
    QList<LSelectOption> headerRows;
    const QStringList rowLabels = _logic.headerRowOptions();
    for (int row = 0; row < rowLabels.size(); ++row) {
        // The value is the row counted from 0, as the mapping keeps it; the label beside it counts
        // from 1.
        headerRows << LSelectOption{.value = row, .label = rowLabels[row]};
    }
    column->addWidget(new LSelect({.key = QStringLiteral("map-header-row"),
                                   .value = _logic.mapping().headerRow,
                                   .options = headerRows,
                                   .onChanged =
                                       [this](const QVariant &value) {
                                           // The column choices carry the titles of the header
                                           // row, so the rebuild after this also gives the selects
                                           // above new labels.
                                           _logic.setHeaderRow(value.toInt());
                                           rebuild();
                                       },
                                   .label = QStringLiteral("Renglón de encabezados")}));
    column->addWidget(new LSwitchRow(
        {.key = QStringLiteral("import-update-existing"),
         .title = QStringLiteral("Actualizar los productos que ya tengo"),
         .subtitle = QStringLiteral("Si el código ya existe, se cambian sus datos por los del archivo"),
         .value = _logic.updateExisting(),
         .onChanged = [this](bool on) {
             // Does not validate again: the option is read when the plan is made and changes
             // nothing in which rows are valid.
             _logic.setUpdateExisting(on);
             rebuild();
         }}));
    // A register without inventory gets no switch. importsStock gives false for it whatever
    // _loadStock holds.
    if (_logic.stockEnabled()) {
        column->addWidget(
            new LSwitchRow({.key = QStringLiteral("import-load-stock"),
                            .title = QStringLiteral("Cargar la existencia de los productos nuevos"),
                            .value = _logic.loadStock(),
                            .onChanged = [this](bool on) {
                                _logic.setLoadStock(on);
                                rebuild();
                            }}));
    }
    return new CatalogCard(content);
}

QWidget *CatalogImportScreen::summary()
{
    const ImportValidation &validation = _logic.validation();
    if (validation.rejectedWhole()) {
        // Relies on a wholly rejected file having at least one error, since front() on an empty
        // list is undefined. That message takes the place of the figures.
        auto *note = new LNote(validation.errors.front().message, LTone::red);
        note->setObjectName(QStringLiteral("import-rejected"));
        return note;
    }
    auto *box = new QWidget;
    auto *line = new QHBoxLayout(box);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(24);
    const int errors = static_cast<int>(validation.errors.size());
    line->addWidget(importFigure(QStringLiteral("import-figure-valid"),
                                 static_cast<int>(validation.rows.size()), importGreen(),
                                 QStringLiteral("Listos para importar")));
    // The count of errors is red only when there are some; a red zero would look like a problem.
    line->addWidget(importFigure(QStringLiteral("import-figure-errors"), errors,
                                 errors == 0 ? LPalette::muted : LPalette::danger,
                                 QStringLiteral("Con error")));
    line->addWidget(importFigure(QStringLiteral("import-figure-rows"), validation.dataRows, LPalette::ink,
                                 QStringLiteral("Renglones del archivo")));
    line->addStretch(1);
    return box;
}

QWidget *CatalogImportScreen::previewRow(const ImportRow &row)
{
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("import-preview-row-") + QString::number(row.row));
    auto *line = new QHBoxLayout(box);
    line->setContentsMargins(0, 2, 0, 2);
    line->setSpacing(10);
    auto *number = importText(QString::number(row.row), 13, 600, LPalette::muted);
    number->setMaxLines(1);
    number->setFixedWidth(40);
    line->addWidget(number);
    auto *text = new QWidget;
    auto *texts = new QVBoxLayout(text);
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(0);
    // A row with a department reads "Arroz · Abarrotes"; without one only the description is
    // shown.
    texts->addWidget(
        importText(row.description + (row.department ? QStringLiteral(" · ") + *row.department : QString()),
                   14, 700, LPalette::ink));
    // Under the description, so that a narrow preview column squeezes neither; cut with an ellipsis.
    auto *code = new LText(row.code,
                           LTextStyle{.size = 12, .colour = QColor::fromRgba(LPalette::muted), .mono = true});
    code->setObjectName(QStringLiteral("import-preview-code"));
    code->setMinimumWidth(50);
    texts->addWidget(code);
    // A cost of zero is left out rather than shown as an amount.
    if (row.cost > 0) {
        texts->addWidget(importText(QStringLiteral("costo ") + formatMoneyCode(row.cost, _currencies), 12,
                                    400, LPalette::muted));
    }
    line->addWidget(text, 1);
    line->addWidget(new LAmount(
        {.text = formatMoney(row.price, _currencies), .primaryCode = primaryCurrencyCode(_currencies)}));
    return box;
}

QWidget *CatalogImportScreen::rowsCard()
{
    const ImportValidation &validation = _logic.validation();
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setSpacing(6);
    if (!validation.rows.empty()) {
        column->addWidget(importText(QStringLiteral("Vista previa"), 16, 800, LPalette::ink));
        const int count = static_cast<int>(validation.rows.size());
        // The rows come in the order of the validation, so the preview shows its first ones.
        for (int index = 0; index < std::min(count, previewRows); ++index) {
            column->addWidget(previewRow(validation.rows[static_cast<std::size_t>(index)]));
        }
        // With 11 valid rows, 8 are drawn and the line says "… y 3 más"; with exactly 8 there is
        // no line.
        if (count > previewRows) {
            column->addWidget(importText(QStringLiteral("… y ") + groupedCount(count - previewRows)
                                             + QStringLiteral(" más"),
                                         13, 500, LPalette::muted, QStringLiteral("import-preview-more")));
        }
    }
    // When the whole file is rejected the reason already stands in summary, so it is not repeated
    // as a list.
    if (!validation.errors.empty() && !validation.rejectedWhole()) {
        column->addWidget(importText(QStringLiteral("No se van a importar"), 16, 800, LPalette::ink));
        column->addWidget(importErrorList(validation.errors, reviewErrorRows));
    }
    // Neither section was added. The content has no parent yet, so it must be deleted here, and
    // the null tells reviewStage to leave the card out.
    if (column->count() == 0) {
        delete content;
        return nullptr;
    }
    return new CatalogCard(content);
}

// Null until a save has been tried. The text is the path written or the message that saving
// failed, as saveReportAsync left it, and both the review and the done stage show it.
QWidget *CatalogImportScreen::reportLine()
{
    if (!_logic.report()) {
        return nullptr;
    }
    return importText(QStringLiteral("Reporte: ") + *_logic.report(), 13, 500, LPalette::secondaryText,
                      QStringLiteral("import-report"));
}

QWidget *CatalogImportScreen::reviewStage()
{
    const bool withErrors = !_logic.validation().errors.empty();
    auto *otherFile = new LSecondaryButton({.key = QStringLiteral("import-other-file"),
                                            .label = QStringLiteral("Otro archivo"),
                                            .onPressed = [this] {
                                                // Puts the file away but keeps the template and the
                                                // switches for the next one.
                                                _logic.backToPick();
                                                rebuild();
                                            }});
    LSecondaryButton *save = nullptr;
    if (withErrors) {
        save = new LSecondaryButton({.key = QStringLiteral("import-save-report"),
                                     .label = QStringLiteral("Guardar renglones con error"),
                                     .onPressed = [this] { saveReport(); },
                                     .icon = LIconRef{.markup = LIcons::download()}});
    }
    LPrimaryButtonSpec run{.key = QStringLiteral("import-run"),
                           .label = _logic.importLabel(),
                           .icon = LIconRef{.markup = LIcons::check()}};
    // The handler is set only when there is something to import; left without one, the button is
    // disabled and focusMainButton passes it over.
    if (_logic.canImport()) {
        run.onPressed = [this] { startImport(); };
    }
    auto *importButton = new LPrimaryButton(std::move(run));

    auto *right = new QWidget;
    auto *rightColumn = new QVBoxLayout(right);
    rightColumn->setContentsMargins(0, 0, 0, 0);
    rightColumn->setSpacing(14);
    // On a narrow screen everything stands in one column, with the mapping above the figures that
    // depend on it. On a wide one the same card goes to the left column further down, so it is
    // built once either way.
    if (!_wide) {
        rightColumn->addWidget(mappingCard());
    }
    rightColumn->addWidget(summary());
    // rowsCard gives null when there is nothing to list, and then no empty card is drawn.
    if (QWidget *rows = rowsCard()) {
        rightColumn->addWidget(rows);
    }
    // The actions share one row only where the column beside the mapping has room for them.
    if (_wide && _actionsInRow) {
        auto *actions = new QHBoxLayout;
        actions->setSpacing(8);
        actions->addWidget(otherFile);
        if (save != nullptr) {
            actions->addWidget(save);
        }
        actions->addStretch(1);
        actions->addWidget(importButton);
        rightColumn->addLayout(actions);
    } else {
        auto *secondary = new QWidget;
        // The secondary buttons wrap when they do not fit side by side, and the import button gets
        // a line of its own below them.
        auto *flow = new LWrapLayout(8, 8, secondary);
        flow->addWidget(otherFile);
        if (save != nullptr) {
            flow->addWidget(save);
        }
        rightColumn->addWidget(secondary);
        rightColumn->addWidget(importButton);
    }
    if (QWidget *report = reportLine()) {
        rightColumn->addWidget(report);
    }
    rightColumn->addStretch(1);
    // In one column the content is complete here; the rest builds the left column of the wide
    // layout.
    if (!_wide) {
        return importScrolled(right);
    }
    auto *both = new QWidget;
    auto *line = new QHBoxLayout(both);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(16);
    auto *left = new QWidget;
    auto *leftColumn = new QVBoxLayout(left);
    leftColumn->setContentsMargins(0, 0, 0, 0);
    leftColumn->addWidget(mappingCard());
    leftColumn->addStretch(1);
    // The mapping keeps its width and the stretch factor below gives the remaining room to the
    // rows.
    left->setFixedWidth(mappingWidth);
    line->addWidget(left, 0, Qt::AlignTop);
    line->addWidget(right, 1);
    // Both columns sit in the same scrolling area, so they move together.
    return importScrolled(both);
}

QWidget *CatalogImportScreen::importingStage()
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    // One part of the spare height goes above the bar and two below, which puts it a third of the
    // way down.
    column->addStretch(1);
    auto *bar = new QProgressBar;
    bar->setObjectName(QStringLiteral("import-progress"));
    bar->setTextVisible(false);
    bar->setFixedSize(progressWidth, 6);
    // A total of 0 makes both ends of the range equal, which Qt draws as a bar of unknown length.
    bar->setRange(0, std::max(_logic.total(), 0));
    bar->setValue(_logic.done());
    // Kept so that showProgress can move the bar as products are saved, without rebuilding the
    // stage each time.
    _progress = bar;
    column->addWidget(bar, 0, Qt::AlignHCenter);
    column->addStretch(2);
    return box;
}

QWidget *CatalogImportScreen::doneStage()
{
    // Joins the rows refused by the validation with those that failed while saving, so the list,
    // the report button and the line under the heading speak of the same rows.
    const std::vector<ImportRowError> failed = _logic.failedRows();
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setSpacing(10);
    column->addWidget(
        importText(_logic.doneHeading(), 18, 800, LPalette::ink, QStringLiteral("import-done-heading")));
    column->addWidget(
        importText(_logic.doneLine(), 14, 400, LPalette::secondaryText, QStringLiteral("import-done-line")));
    if (!failed.empty()) {
        column->addWidget(importErrorList(failed, doneErrorRows));
    }
    auto *buttons = new QWidget;
    auto *flow = new LWrapLayout(8, 8, buttons);
    if (!failed.empty()) {
        flow->addWidget(new LSecondaryButton({.key = QStringLiteral("import-save-report"),
                                              .label = QStringLiteral("Guardar renglones con error"),
                                              .onPressed = [this] { saveReport(); },
                                              .icon = LIconRef{.markup = LIcons::download()}}));
    }
    flow->addWidget(new LPrimaryButton({.key = QStringLiteral("import-again"),
                                        .label = QStringLiteral("Importar otro archivo"),
                                        .onPressed =
                                            [this] {
                                                // The result and the report line are cleared as
                                                // well, so the next file starts without traces of
                                                // this one.
                                                _logic.backToPick();
                                                rebuild();
                                            },
                                        .icon = LIconRef{.markup = importUploadIcon},
                                        .autofocus = true}));
    column->addWidget(buttons);
    if (QWidget *report = reportLine()) {
        column->addWidget(report);
    }
    auto *card = new QWidget;
    auto *cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(0, 0, 0, 0);
    cardColumn->addWidget(new CatalogCard(content));
    cardColumn->addStretch(1);
    return importScrolled(card);
}

void CatalogImportScreen::pick(bool typed)
{
    // One dialog at a time: a second press while a pick, a report or the question before importing
    // is waiting does nothing.
    if (_busy) {
        return;
    }
    runDetached(pickAsync(typed), QStringLiteral("leer el archivo del catálogo"));
}

QCoro::Task<> CatalogImportScreen::pickAsync(bool typed)
{
    // Taken before the first wait. After a wait the members may be touched only once this pointer
    // has been checked, so the outcome is gathered in locals until then.
    const QPointer<CatalogImportScreen> alive(this);
    const QPointer<QWidget> context(this);
    _busy = true;
    std::optional<QString> failure;
    std::optional<PickedImportFile> picked;
    std::optional<ImportTable> table;
    try {
        // One wait per statement: a conditional holding two waits is miscompiled by g++ 12.
        if (typed) {
            picked = co_await pickImportFileByPath(context);
        } else {
            picked = co_await pickImportFile(context, _inputs.files);
        }
        // Parsing is skipped when the screen closed during the pick, since nobody would see the
        // table.
        if (picked && alive) {
            table = readImportFile(picked->bytes);
        }
    } catch (const ImportFileException &error) {
        // This exception already carries a message meant for the owner, so it is shown as it is;
        // the other failures get an introduction.
        failure = error.userMessage();
    } catch (const std::exception &error) {
        failure = QStringLiteral("No se pudo leer el archivo: ") + failureMessageOf(error);
    }
    if (!alive) {
        co_return;
    }
    // Reached after success, failure and cancelling alike, because the exceptions were caught
    // above. Leaving it set would block every later action of the screen.
    _busy = false;
    if (failure) {
        _logic.failRead(*failure);
    } else if (picked && table) {
        _logic.open(std::move(*picked), std::move(*table));
    } else {
        // The pick was cancelled: nothing changed, so the stage is not rebuilt and the focus stays
        // where it is.
        co_return;
    }
    rebuild();
}

void CatalogImportScreen::saveReport()
{
    if (_busy) {
        return;
    }
    runDetached(saveReportAsync(), QStringLiteral("guardar el reporte de la importación"));
}

QCoro::Task<> CatalogImportScreen::saveReportAsync()
{
    const std::optional<QString> csv = _logic.reportCsv();
    // Returns before _busy is set, so this early exit has nothing to undo.
    if (!csv || !_logic.picked()) {
        co_return;
    }
    const QPointer<CatalogImportScreen> alive(this);
    const QPointer<QWidget> context(this);
    _busy = true;
    std::optional<QString> saved;
    try {
        // The text and the picked file are taken by value, so the saving keeps its own copies if
        // the screen closes meanwhile.
        saved = co_await saveImportReportNextToSource(context, *csv, *_logic.picked(), _inputs.files);
    } catch (const std::exception &) {
        saved.reset();
    }
    if (!alive) {
        co_return;
    }
    _busy = false;
    // A cancelled save and a failed one both arrive here as none and show the same line.
    _logic.setReport(saved.value_or(QStringLiteral("No se pudo guardar el reporte.")));
    rebuild();
}

void CatalogImportScreen::startImport()
{
    // _busy is already off while the products are being saved, but canImport is true only in the
    // review, so a second import cannot start then either.
    if (_busy || !_logic.canImport()) {
        return;
    }
    runDetached(importAsync(), QStringLiteral("importar el catálogo"));
}

QCoro::Task<> CatalogImportScreen::importAsync()
{
    ImportPlan plan;
    try {
        // The plan is made before the question, because the question counts the products to
        // create, update and skip. If it fails, _busy has not been set yet and the review stays as
        // it was.
        plan = _inputs.plan(_logic.validation().rows, _logic.updateExisting());
    } catch (const std::exception &error) {
        showLToast(this, QStringLiteral("No se pudo preparar la importación: ") + failureMessageOf(error),
                   LTone::red, std::chrono::seconds(8));
        co_return;
    }
    const QPointer<CatalogImportScreen> alive(this);
    const QPointer<QWidget> context(this);
    // Covers only the wait for the answer.
    _busy = true;
    const bool confirmed = co_await confirmImport(
        context, importConfirmLines(plan, static_cast<int>(_logic.validation().errors.size())));
    if (!alive) {
        co_return;
    }
    _busy = false;
    // The stage is checked again because "Otro archivo" does not look at _busy: the review may
    // have been left during the wait, and the plan would then belong to a file already put away.
    if (!confirmed || _logic.stage() != ImportStage::review) {
        co_return;
    }
    // The writes are asked for only after the owner has agreed, with the stock switch as it stands
    // now.
    ImportWrites writes = _inputs.writes(_logic.importsStock());
    // The total is read before the plan is moved into follow below; afterwards its items could not
    // be counted.
    _logic.startImport(static_cast<int>(plan.items.size()));
    rebuild();
    // Owned by nobody but itself: it runs to its end even when the screen closes first.
    runDetached(follow(alive, std::move(plan), std::move(writes), _inputs.pacing),
                QStringLiteral("importar el catálogo"));
}

// The plan, the writes and the pacing are taken by value, so they live in the coroutine and not in
// the screen. The screen is reached only through the guarded pointer, checked before each use.
QCoro::Task<> CatalogImportScreen::follow(QPointer<CatalogImportScreen> screen, ImportPlan plan,
                                          ImportWrites writes, ImportPacing pacing)
{
    // The total that comes with each step is ignored, since startImport has stored it. With the
    // screen closed the step is just not shown and the saving goes on.
    ImportProgress onProgress = [screen](int done, int) {
        if (screen) {
            screen->showProgress(done);
        }
    };
    try {
        ImportResult result =
            co_await applyImport(std::move(plan), std::move(writes), onProgress, {}, std::move(pacing));
        if (screen) {
            screen->showResult(std::move(result));
        }
    } catch (const std::exception &error) {
        // The exception ends here, so it does not go on to whoever runs the task; an open screen
        // shows its message.
        if (screen) {
            screen->showFailure(failureMessageOf(error));
        }
    }
}

void CatalogImportScreen::showProgress(int done)
{
    // Has to come before the subtitle, which is worded from the stored count, as in "Importando 40
    // de 200…".
    _logic.progress(done);
    _tool->setSubtitle(_logic.subtitle());
    // The subtitle is renewed even when there is no bar to move.
    if (_progress) {
        _progress->setValue(done);
    }
}

void CatalogImportScreen::showResult(ImportResult result)
{
    // finish moves the stage to done, so rebuild sees a new stage and gives the focus to "Importar
    // otro archivo".
    _logic.finish(std::move(result));
    rebuild();
}

void CatalogImportScreen::showFailure(const QString &message)
{
    // What was committed before the failure stays; the owner sees the rows again and may retry.
    _logic.abandonImport();
    // The file, the mapping and the validation were kept, so the review comes back filled in and
    // its import button works again.
    rebuild();
    showLToast(this, QStringLiteral("La importación se detuvo: ") + message, LTone::red,
               std::chrono::seconds(8));
}
