/*
 * Draws the labels page from the state in _logic and turns presses, keys and finished tasks into
 * changes of that state, followed by rebuild, which clears the page and builds it anew. The search
 * field and the host around it outlive a redraw; the rows, panel and buttons do not, so pointers
 * to them must not be kept. Listing printers, printing and assigning codes run as detached
 * coroutines that hold a QPointer to the screen and test it after waiting, since it may be closed
 * meanwhile.
 */
#include "ui/labels/labels_screen.h"

#include "domain/base/ean13.h"
#include "domain/base/user_error.h"
#include "l10n/money_format.h"
#include "services/detached_task.h"
#include "ticket/thermal_printer.h"
#include "ui/design/buttons/l_buttons.h"
#include "ui/design/buttons/l_choice_chips.h"
#include "ui/design/buttons/l_switch_row.h"
#include "ui/design/fields/l_money_field.h"
#include "ui/design/frames/l_card.h"
#include "ui/design/frames/l_screen.h"
#include "ui/design/frames/l_scroll_area.h"
#include "ui/design/overlay/l_dialog.h"
#include "ui/design/overlay/l_dialog_boxes.h"
#include "ui/design/table/l_row.h"
#include "ui/design/tokens/l_focus_keep.h"
#include "ui/design/tokens/l_icons.h"
#include "ui/design/tokens/l_text_label.h"
#include "ui/labels/shelf_label_preview.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// From this width the list and panel stand side by side; below it the panel moves into a dialog.
// At exactly 600 the list keeps 196: 600 less the two margins of 24, the 340 of the panel and the
// gap of 16.
constexpr int wideFrom = 600;
constexpr int panelWidth = 340;
const QString minusGlyph = QStringLiteral("<path d=\"M5 12h14\"/>");
const QString plusGlyph = QStringLiteral("<path d=\"M12 5v14M5 12h14\"/>");
const QString codeGlyph = QStringLiteral("<path d=\"M4 6v12M7 6v12M10 6v12M14 6v12M17 6v12M20 6v12\"/>");

// Empties a layout down to its nested ones. The widgets are hidden at once but deleted on a later
// turn of the event loop, because a redraw is often started by a control being removed here, whose
// handler is still running.
void clearLayout(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        } else if (QLayout *inner = item->layout()) {
            clearLayout(inner);
        }
        // For a nested layout the item is the layout itself, so this frees it after its contents;
        // for a widget it frees only the wrapper.
        delete item;
    }
}

} // namespace

LabelsScreen::LabelsScreen(LabelsScreenInputs inputs, ThermalPrinter &printer,
                           const CurrencyCatalog &currencies, QWidget *parent)
    : QWidget(parent)
    , _inputs(std::move(inputs))
    , _printer(&printer)
    , _currencies(currencies)
    , _logic(_inputs.search)
{
    setObjectName(QStringLiteral("labels-screen"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 16, 24, 16);
    // Made once, without a parent; rebuild puts it into each new layout. Since each change of text
    // redraws the page, a field made anew there would lose what is being typed.
    _search = new LSearchField(LSearchFieldSpec{.fieldKey = QStringLiteral("labels-search"),
                                                .hint = QStringLiteral("Busca por nombre o pasa el código"),
                                                .onChanged =
                                                    [this](const QString &text) {
                                                        _logic.setSearchText(text);
                                                        rebuild();
                                                    },
                                                .autofocus = true});
    _bodyHost = new QWidget;
    layout->addWidget(_bodyHost, 1);
    _body = new QVBoxLayout(_bodyHost);
    _body->setContentsMargins(0, 0, 0, 0);
    rebuild();
    // The page is shown first without page printers and drawn again when their names arrive.
    // Without a way to put out sheets there is no point in asking.
    if (_inputs.pagePrinters && _inputs.putSheet) {
        runDetached(listPagePrinters(), QStringLiteral("buscar las impresoras del equipo"));
    }
}

QCoro::Task<> LabelsScreen::listPagePrinters()
{
    // Goes null if the screen is destroyed during the wait, when _pagePrinters would no longer
    // exist. An empty answer leaves the page as it stands.
    const QPointer<LabelsScreen> alive(this);
    QCoro::Task<QStringList> listing = _inputs.pagePrinters();
    QStringList names = co_await std::move(listing);
    if (alive && !names.isEmpty()) {
        _pagePrinters = std::move(names);
        rebuild();
    }
}

void LabelsScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Redraws only when the limit is crossed: going from 700 to 650 keeps the page, going on to
    // 599 rebuilds it once.
    const bool wide = event->size().width() >= wideFrom;
    if (wide != _wide) {
        _wide = wide;
        rebuild();
    }
}

void LabelsScreen::rebuild()
{
    // A pick, a copy or the filter redraws the page: the control that had the focus and the
    // list's scroll come back, so the cashier's next key acts where it was. The search field is
    // kept across redraws; a control that is gone (the codes were generated, so its button went)
    // hands the focus to printing, the next step, rather than to nowhere.
    const LFocusKeep focus(_bodyHost);
    // Stays 0 on the first build, when there is no earlier list.
    int scrolled = 0;
    if (auto *oldScroll = _bodyHost->findChild<QScrollArea *>(QStringLiteral("labels-list-scroll"))) {
        scrolled = oldScroll->verticalScrollBar()->value();
    }
    // Takes the field out of the old layout before clearLayout runs, which would otherwise delete
    // it with the rest. This also hides it, hence the show further down.
    _search->setParent(nullptr);
    clearLayout(_body);
    _body->addWidget(new LHeader(LHeaderSpec{.title = QStringLiteral("Etiquetas"),
                                             .subtitle = _logic.subtitle(),
                                             .subtitleKey = QStringLiteral("labels-subtitle")}));
    auto *filter = new LChoiceChip(
        LChoice{.value = {},
                .label = QStringLiteral("Sin código de barras"),
                .key = QStringLiteral("labels-without-barcode")},
        _logic.withoutBarcodeOnly(),
        [this] {
            _logic.toggleWithoutBarcode();
            rebuild();
        },
        48);
    filter->setObjectName(QStringLiteral("labels-without-barcode"));
    filter->setFixedSize(filter->sizeHint());

    auto *scroll = new LScrollArea;
    scroll->setObjectName(QStringLiteral("labels-list-scroll"));
    scroll->setWidgetResizable(true);
    auto *list = new QWidget;
    _listColumn = new QVBoxLayout(list);
    _listColumn->setContentsMargins(0, 0, 0, 0);
    _listColumn->setSpacing(0);
    // Runs the search again, so each redraw, even for one more copy, lists what matches at that
    // moment.
    const std::vector<Product> products = _logic.listed();
    if (products.empty()) {
        _listColumn->addWidget(new LTextLabel(QStringLiteral("Sin productos"),
                                              LTextStyle{.colour = QColor::fromRgba(LPalette::muted)}));
    }
    for (const Product &product : products) {
        _listColumn->addWidget(productRow(product));
    }
    // Keeps a short list at the top. The stretch is an item without a widget, which is why rowKey
    // tests for null.
    _listColumn->addStretch(1);
    scroll->holdSeeThrough(list);
    auto *listCard = new LCard(LCardSpec{.child = scroll});

    // Built before the split because both layouts place it: under the panel when wide, between the
    // list and the buttons when narrow.
    QWidget *message = nullptr;
    if (_logic.message()) {
        if (_logic.messageIsError()) {
            message = new LNote(*_logic.message(), LTone::red);
        } else {
            message =
                new LTextLabel(*_logic.message(),
                               LTextStyle{.weight = 700, .colour = QColor::fromRgba(LPalette::secondary)});
        }
        message->setObjectName(QStringLiteral("labels-message"));
    }

    if (_wide) {
        auto *row = new QHBoxLayout;
        row->setSpacing(16);
        auto *left = new QVBoxLayout;
        left->addWidget(_search);
        left->addWidget(filter, 0, Qt::AlignLeft);
        left->addWidget(listCard, 1);
        row->addLayout(left, 1);
        // A widget rather than a bare layout, since a layout cannot be given a fixed width.
        auto *rightHost = new QWidget;
        rightHost->setFixedWidth(panelWidth);
        auto *right = new QVBoxLayout(rightHost);
        right->setContentsMargins(0, 0, 0, 0);
        right->addWidget(panel());
        if (message) {
            right->addWidget(message);
        }
        right->addStretch(1);
        row->addWidget(rightHost);
        _body->addLayout(row, 1);
    } else {
        _body->addWidget(_search);
        _body->addWidget(filter, 0, Qt::AlignLeft);
        _body->addWidget(listCard, 1);
        if (message) {
            _body->addWidget(message);
        }
        // The panel, with its print button, is not on a narrow page, so printing gets a button
        // here. It has the same key as the panel's, so the focus finds it in either layout.
        auto *buttons = new QHBoxLayout;
        buttons->addWidget(new LSecondaryButton(LSecondaryButtonSpec{
            .key = QStringLiteral("labels-preview"),
            .label = QStringLiteral("Así se ve"),
            .onPressed =
                [this] {
                    // The panel is built when the dialog opens and so shows the picks of that
                    // moment.
                    showLDialog(this, [this](LRoute &) -> QWidget * {
                        return new LDialog(LDialogSpec{.key = QStringLiteral("labels-preview-sheet"),
                                                       .title = QStringLiteral("Así se ve"),
                                                       .body = {panel()}});
                    });
                },
            .fullWidth = true}));
        buttons->addWidget(new LPrimaryButton(
            LPrimaryButtonSpec{.key = QStringLiteral("labels-print"),
                               .label = _logic.printText(),
                               .onPressed = _logic.canPrint() ? std::function<void()>([this] { print(); })
                                                              : std::function<void()>(),
                               .icon = LIconRef{.markup = LIcons::printer()},
                               .fullWidth = true}));
        _body->addLayout(buttons);
    }
    // Reparenting left the field hidden, and it must be visible again before the focus is given
    // back.
    _search->show();
    // Shown now rather than on the next turn of the event loop, so the focus is back before the
    // next key is read.
    for (QWidget *fresh : _bodyHost->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (!fresh->testAttribute(Qt::WA_WState_ExplicitShowHide)) {
            fresh->show();
        }
    }
    // Lays the page out now, because a scroll bar limits a value to its present range: set
    // earlier, the old position could be cut. If the new list is shorter, the scroll ends at its
    // bottom.
    _body->activate();
    scroll->verticalScrollBar()->setValue(scrolled);
    focus.restore({QStringLiteral("labels-print")});
}

QWidget *LabelsScreen::productRow(const Product &product)
{
    // One lookup settles both the tick and the right side of the row: a picked product shows its
    // copies between minus and plus, any other its price.
    const std::optional<int> copies = _logic.copiesOf(product.id);
    // Holds its own copy of the product, since the list that the row is built from ends with
    // rebuild. The check box and a tap on the row share it.
    const auto toggle = [this, product] {
        _logic.toggle(product);
        rebuild();
    };
    auto *leading = new QWidget;
    auto *leadingRow = new QHBoxLayout(leading);
    leadingRow->setContentsMargins(0, 0, 0, 0);
    leadingRow->addWidget(new LCheck(LCheckSpec{.key = QStringLiteral("label-check-") + product.id,
                                                .value = copies.has_value(),
                                                .onChanged = [toggle](bool) { toggle(); }}));
    QWidget *trailing = nullptr;
    if (copies) {
        trailing = new QWidget;
        auto *stepper = new QHBoxLayout(trailing);
        stepper->setContentsMargins(0, 0, 0, 0);
        const QString id = product.id;
        stepper->addWidget(new LIconButton(LIconButtonSpec{.key = QStringLiteral("label-less-") + id,
                                                           .icon = LIconRef{.markup = minusGlyph},
                                                           .onPressed =
                                                               [this, id] {
                                                                   _logic.changeCopies(id, -1);
                                                                   rebuild();
                                                               },
                                                           .tooltip = QStringLiteral("Menos"),
                                                           .size = 32}));
        auto *count = new LTextLabel(groupedCount(*copies), LTextStyle{.size = 15, .weight = 700});
        count->setObjectName(QStringLiteral("label-copies-") + id);
        stepper->addWidget(count, 0, Qt::AlignVCenter);
        stepper->addWidget(new LIconButton(LIconButtonSpec{.key = QStringLiteral("label-more-") + id,
                                                           .icon = LIconRef{.markup = plusGlyph},
                                                           .onPressed =
                                                               [this, id] {
                                                                   _logic.changeCopies(id, 1);
                                                                   rebuild();
                                                               },
                                                           .tooltip = QStringLiteral("Más"),
                                                           .size = 32}));
    } else {
        trailing = new LTextLabel(formatMoney(product.price, _currencies),
                                  LTextStyle{.weight = 600, .figures = LFigures::tabular});
    }
    // The same test as in LabelsLogic::withoutBarcode, so a picked row with this remark is one
    // that the assign button covers.
    const QString subtitle =
        product.code
        + (isScannableBarcode(product.code) ? QString() : QStringLiteral(" · sin código de barras"));
    auto *row = new LRow(LRowSpec{.key = QStringLiteral("label-row-") + product.id,
                                  .title = product.description,
                                  .subtitle = subtitle,
                                  .leading = leading,
                                  .trailing = trailing,
                                  .onTap = toggle});
    // The property marks the widget as a row and names its product, which is how rowKey tells rows
    // from the "Sin productos" text. The filter lets the screen see the row's keys before the row
    // does.
    row->setProperty("labelProductId", product.id);
    row->installEventFilter(this);
    return row;
}

bool LabelsScreen::eventFilter(QObject *watched, QEvent *event)
{
    // Returning true keeps the key from the row. That matters for Tab, which QWidget would
    // otherwise use itself to move the focus to the next control in the chain.
    if (event->type() == QEvent::KeyPress) {
        auto *row = qobject_cast<QWidget *>(watched);
        if (row != nullptr && rowKey(row, static_cast<QKeyEvent *>(event)->key())) {
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// The list is one stop of the keyboard: arrows move between rows, plus and minus change the copies
// of a picked row, Tab leaves for the print buttons — a list of thousands cannot be tabbed through.
bool LabelsScreen::rowKey(QWidget *row, int key)
{
    // Gathered on each key, because a redraw replaces the rows. A row that is no longer in the
    // current list is not found, and its key passes on untouched.
    QList<QWidget *> rows;
    for (int index = 0; index < _listColumn->count(); ++index) {
        if (QWidget *widget = _listColumn->itemAt(index)->widget();
            widget != nullptr && widget->property("labelProductId").isValid()) {
            rows.append(widget);
        }
    }
    const qsizetype at = rows.indexOf(row);
    if (at < 0) {
        return false;
    }
    const QString id = row->property("labelProductId").toString();
    switch (key) {
    case Qt::Key_Down:
    case Qt::Key_Up: {
        // With three rows, Down on the last gives 3, which is out of range, so the focus stays.
        // The key still counts as handled, so nothing else acts on it at either end of the list.
        const qsizetype next = key == Qt::Key_Down ? at + 1 : at - 1;
        if (next >= 0 && next < rows.size()) {
            rows[next]->setFocus(Qt::OtherFocusReason);
            if (auto *scroll = _bodyHost->findChild<QScrollArea *>(QStringLiteral("labels-list-scroll"))) {
                scroll->ensureWidgetVisible(rows[next], 0, 8);
            }
        }
        return true;
    }
    case Qt::Key_Plus:
    case Qt::Key_Minus:
        // On a row that is not picked the key is swallowed and changes nothing; picking stays with
        // the check box and the tap.
        if (_logic.copiesOf(id)) {
            _logic.changeCopies(id, key == Qt::Key_Plus ? 1 : -1);
            rebuild();
        }
        return true;
    case Qt::Key_Tab: {
        // Walks the focus chain from the last row, whichever row has the focus, so the rows in
        // between are passed over. It skips what lies inside that last row and whatever is hidden,
        // disabled or closed to Tab, including old controls awaiting deletion. The chain is a
        // ring, so with no other candidate the walk ends back at the row it came from.
        QWidget *next = rows.last();
        do {
            next = next->nextInFocusChain();
        } while (next != row
                 && (rows.last()->isAncestorOf(next) || !(next->focusPolicy() & Qt::TabFocus)
                     || !next->isVisible() || !next->isEnabled()));
        next->setFocus(Qt::TabFocusReason);
        return true;
    }
    case Qt::Key_Backtab:
        // Goes to the control just above the list instead of through the earlier rows.
        if (auto *filter = _bodyHost->findChild<QWidget *>(QStringLiteral("labels-without-barcode"))) {
            filter->setFocus(Qt::BacktabFocusReason);
        }
        return true;
    default:
        return false;
    }
}

// Makes a new panel on each call, for the side column or for the dialog; whoever calls it places
// it and so takes it over.
QWidget *LabelsScreen::panel()
{
    auto *host = new QWidget;
    host->setObjectName(QStringLiteral("labels-panel"));
    auto *column = new QVBoxLayout(host);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(new LTextLabel(QStringLiteral("Así se ve"), LTextStyle{.size = 16, .weight = 700}));
    if (const std::optional<Product> product = _logic.previewProduct()) {
        // Built by the same shelfLabelOf as the printed labels, so both get their texts and price
        // from the same fields.
        auto *preview = new ShelfLabelPreview(shelfLabelOf(*product, _inputs.businessName), _currencies);
        preview->setObjectName(QStringLiteral("labels-preview-label"));
        column->addWidget(preview);
    } else {
        column->addWidget(new LCard(
            LCardSpec{.child = new LTextLabel(QStringLiteral("Escoge un producto para ver su etiqueta."),
                                              LTextStyle{.colour = QColor::fromRgba(LPalette::muted)})}));
    }
    // Shown while at least one pick lacks a scannable code. During a run it stays in place without
    // a handler, so the panel does not jump.
    if (!_logic.withoutBarcode().empty()) {
        column->addWidget(new LSecondaryButton(
            LSecondaryButtonSpec{.key = QStringLiteral("labels-assign"),
                                 .label = _logic.assignText(),
                                 .onPressed = _logic.canAssign() ? std::function<void()>([this] { assign(); })
                                                                 : std::function<void()>(),
                                 .icon = LIconRef{.markup = codeGlyph},
                                 .fullWidth = true}));
    }
    column->addWidget(new LPrimaryButton(LPrimaryButtonSpec{
        .key = QStringLiteral("labels-print"),
        .label = _logic.printText(),
        .onPressed = _logic.canPrint() ? std::function<void()>([this] { print(); }) : std::function<void()>(),
        .icon = LIconRef{.markup = LIcons::printer()},
        .fullWidth = true}));
    if (_inputs.putSheet) {
        column->addWidget(outputChoice());
    }
    // These settings concern the ticket printer alone, so the button goes when sheets or a PDF are
    // chosen, and is absent if no way to open them was handed in.
    if (_inputs.openPrinterSettings && _logic.output().kind == LabelsOutput::Kind::ticketPrinter) {
        column->addWidget(new LSecondaryButton(
            LSecondaryButtonSpec{.key = QStringLiteral("labels-printer-settings"),
                                 .label = QStringLiteral("Ajustes de la impresora"),
                                 .onPressed = [this] { _inputs.openPrinterSettings(this); },
                                 .fullWidth = true}));
    }
    return host;
}

// The ticket printer, each of the computer's page printers, and a PDF: under the print button, so
// that Tab from the list still reaches printing first.
QWidget *LabelsScreen::outputChoice()
{
    auto *host = new QWidget;
    auto *column = new QVBoxLayout(host);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(8);
    column->addWidget(
        new LTextLabel(QStringLiteral("Imprimir en"),
                       LTextStyle{.size = 13, .weight = 600, .colour = QColor::fromRgba(LPalette::muted)}));
    const QString ticketValue = QStringLiteral("ticket");
    const QString pdfValue = QStringLiteral("pdf");
    // Keeps printer names apart from the two fixed values: a printer called "pdf" becomes
    // "printer:pdf" and is not taken for the PDF choice.
    const QString printerPrefix = QStringLiteral("printer:");
    QList<LChoice> options{{.value = ticketValue,
                            .label = QStringLiteral("Impresora de tickets"),
                            .key = QStringLiteral("labels-to-ticket-printer")}};
    for (const QString &name : _pagePrinters) {
        options.append({.value = printerPrefix + name,
                        .label = name,
                        .key = QStringLiteral("labels-to-printer-") + name});
    }
    options.append(
        {.value = pdfValue, .label = QStringLiteral("Hoja PDF"), .key = QStringLiteral("labels-to-pdf")});
    const LabelsOutput &output = _logic.output();
    const QString selected = output.kind == LabelsOutput::Kind::ticketPrinter ? ticketValue
                             : output.kind == LabelsOutput::Kind::pdf         ? pdfValue
                                                                      : printerPrefix + output.printerName;
    auto *choice =
        new LChoicePills(options, selected, [this, printerPrefix, pdfValue](const QVariant &value) {
            const QString chosen = value.toString();
            // Undoes the prefix: "printer:Oficina" loses its first 8 characters and gives
            // "Oficina". A value without it is one of the two fixed ones.
            if (chosen.startsWith(printerPrefix)) {
                _logic.setOutput({.kind = LabelsOutput::Kind::pagePrinter,
                                  .printerName = chosen.mid(printerPrefix.size())});
            } else {
                _logic.setOutput({.kind = chosen == pdfValue ? LabelsOutput::Kind::pdf
                                                             : LabelsOutput::Kind::ticketPrinter});
            }
            // Redrawn because the choice decides whether the printer settings button is shown.
            rebuild();
        });
    choice->setObjectName(QStringLiteral("labels-output"));
    column->addWidget(choice);
    return host;
}

void LabelsScreen::print()
{
    // A button's handler cannot wait, so the work goes on by itself after this returns and reports
    // through the message.
    runDetached(printAsync(), QStringLiteral("imprimir etiquetas"));
}

void LabelsScreen::assign()
{
    runDetached(assignAsync(), QStringLiteral("generar códigos internos"));
}

QCoro::Task<> LabelsScreen::printAsync()
{
    const QPointer<LabelsScreen> alive(this);
    // Set before the redraw, so the print and assign buttons are drawn without handlers while
    // labels are going out.
    _logic.setBusy(true);
    rebuild();
    // Lives in the coroutine, not in the screen, so it can be filled even when the screen closed
    // during the wait.
    std::pair<QString, bool> outcome;
    try {
        if (_logic.output().kind != LabelsOutput::Kind::ticketPrinter) {
            QCoro::Task<std::pair<QString, bool>> printing = printOnSheets();
            outcome = co_await std::move(printing);
        } else {
            if (!_printer) {
                throw UserError(QStringLiteral("No hay impresora."));
            }
            QCoro::Task<LabelPrintResult> printing =
                _printer->printLabels(_logic.labelsToPrint(_inputs.businessName));
            outcome = labelsPrintedMessage(co_await std::move(printing));
        }
    } catch (const UserError &error) {
        outcome = {error.userMessage(), true};
    } catch (const std::exception &) {
        outcome = {QStringLiteral("No se pudieron imprimir las etiquetas."), true};
    }
    // Must come before _logic is touched, which is gone along with the screen.
    if (!alive) {
        co_return;
    }
    _logic.setBusy(false);
    // An empty text stands for a cancelled save; a message from an earlier run is taken away too,
    // since it would seem to speak of this one.
    if (outcome.first.isEmpty()) {
        _logic.clearMessage();
    } else {
        _logic.showMessage(outcome.first, outcome.second);
    }
    rebuild();
}

// Every copy goes onto the sheets as a label ticket, then the sheets go out whole. A cancelled save
// gives no message.
QCoro::Task<std::pair<QString, bool>> LabelsScreen::printOnSheets()
{
    // A copy, taken before the first wait, so choosing another output meanwhile does not send this
    // run elsewhere.
    const LabelsOutput output = _logic.output();
    const std::optional<QString> printerName =
        output.kind == LabelsOutput::Kind::pagePrinter ? std::optional(output.printerName) : std::nullopt;
    auto putSheet = _inputs.putSheet;
    auto sheet = std::make_shared<LabelSheetPrinter>(_currencies);
    QCoro::Task<int> printing = printLabels(*sheet, _logic.labelEntries(_inputs.businessName), _currencies);
    // The number of labels printed onto the sheets, used in the final message in place of a fresh
    // count of picks that may have changed.
    const int count = co_await std::move(printing);
    QCoro::Task<SheetPutOut> putting = putSheet(QPointer<QWidget>(this), sheet->labels(), printerName);
    const SheetPutOut put = co_await std::move(putting);
    // No value becomes the empty outcome that printAsync shows as no message. A page printer gives
    // an empty path, so the text is chosen by printerName and not by the path.
    if (!put) {
        co_return std::pair<QString, bool>{};
    }
    co_return std::pair{printerName ? labelsSentMessage(count) : labelsSavedMessage(count, *put), false};
}

QCoro::Task<> LabelsScreen::assignAsync()
{
    // Fixed before the dialogs open, so the products named in the question are the ones that get
    // codes, whatever happens to the picks in between.
    const std::vector<Product> products = _logic.withoutBarcode();
    if (products.empty()) {
        co_return;
    }
    const QPointer<LabelsScreen> alive(this);
    QCoro::Task<bool> asking = _inputs.allowCreate(QPointer<QWidget>(this));
    const bool allowed = co_await std::move(asking);
    // Permission comes before the question, so a cashier who is refused is not asked to confirm.
    // The screen is tested after both waits, as it could have closed during either.
    if (!allowed || !alive) {
        co_return;
    }
    QCoro::Task<bool> confirming =
        showLConfirmAsync(this, LConfirmSpec{.title = assignQuestionTitle(products),
                                             .message = assignQuestionText(products),
                                             .confirmLabel = QStringLiteral("Generar"),
                                             .confirmKey = QStringLiteral("labels-assign-confirm"),
                                             .key = QStringLiteral("labels-assign-dialog"),
                                             .tone = LTone::blue});
    const bool confirmed = co_await std::move(confirming);
    if (!confirmed || !alive) {
        co_return;
    }
    // No redraw here, unlike in printAsync: the assignment runs without a wait, so the one redraw
    // at the end is enough.
    _logic.setBusy(true);
    try {
        const std::vector<Product> assigned = _inputs.assign(products);
        // Reached only when the assignment did not throw; otherwise the picks keep their old codes
        // and the assign button stays for another try. The message counts the products that came
        // back, not those sent.
        _logic.takeAssigned(assigned);
        _logic.showMessage(assignedMessage(static_cast<int>(assigned.size())), false);
    } catch (const UserError &error) {
        _logic.showMessage(error.userMessage(), true);
    } catch (const std::exception &) {
        _logic.showMessage(QStringLiteral("No se pudieron generar los códigos internos."), true);
    }
    // The screen needs no further test, because nothing has waited since the last one.
    _logic.setBusy(false);
    rebuild();
}
