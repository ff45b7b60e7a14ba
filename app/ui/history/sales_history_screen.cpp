/*
 * Draws the sales page: filters over a table, with the picked sale's detail in a side panel or, on
 * narrower windows, in a sheet. Search, filters and selection live in `_logic`; handlers change it
 * and then call redraw(), which rebuilds columns, rows and detail from it. Actions on a sale run
 * as detached coroutines that may outlast the page, so the ones that touch it afterwards hold a
 * QPointer and test it first. Outcomes land in `_notice`, and `_busy` holds back a second refund,
 * void or invoice while a refund or void is pending.
 */
#include "ui/history/sales_history_screen.h"

#include "data/history/sale_history_repository.h"
#include "domain/base/user_error.h"
#include "domain/cash/currency_catalog.h"
#include "l10n/money_format.h"
#include "services/detached_task.h"
#include "ui/design/buttons/export_menu_button.h"
#include "ui/design/buttons/l_pill.h"
#include "ui/design/fields/l_text_controller.h"
#include "ui/design/frames/l_screen.h"
#include "ui/design/overlay/l_dialog_boxes.h"
#include "ui/design/overlay/l_overlay.h"
#include "ui/design/signal/l_signal_button.h"
#include "ui/design/signal/l_signal_controls.h"
#include "ui/design/signal/l_signal_field.h"
#include "ui/design/signal/l_signal_tools.h"
#include "ui/design/table/l_data_table.h"
#include "ui/design/tokens/l_focus_keep.h"
#include "ui/design/tokens/l_icons.h"
#include "ui/design/tokens/l_text_label.h"
#include "ui/history/sales_history_export.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <utility>

namespace {

// Both limits are inclusive and are compared with the width of the window, not of this page, so
// whatever stands beside the page counts towards them.
constexpr int historyPhoneWidth = 500;
constexpr int historyDeskWidth = 1100;
constexpr int historyPanelWidth = 320;

const QString historyUploadIcon = QStringLiteral("<path d=\"M12 16V4M7 9l5-5 5 5\"/><path d=\"M4 20h16\"/>");

// Red leaves the switch by `break` and shares the final return, which also gives a value outside
// the enum a defined result.
STagTone historyTagTone(LTone tone)
{
    switch (tone) {
    case LTone::neutral:
        return STagTone::neutral;
    case LTone::green:
        return STagTone::green;
    case LTone::amber:
        return STagTone::amber;
    case LTone::blue:
        return STagTone::blue;
    case LTone::red:
        break;
    }
    return STagTone::red;
}

// An empty key leaves the object name unset. The label has no parent yet: the layout it is added
// to gives it one.
LTextLabel *historyText(const QString &text, qreal size, int weight, QRgb colour, const QString &key = {})
{
    auto *label = new LTextLabel(text, {.size = size, .weight = weight, .colour = QColor::fromRgba(colour)});
    if (!key.isEmpty()) {
        label->setObjectName(key);
    }
    return label;
}

// One line of the detail, label at the left and amount pushed to the right by the stretch between
// them. The row has no parent until the caller adds it to a layout.
QWidget *historyFigure(const QString &key, const QString &label, const QString &figure, int weight = 600)
{
    auto *row = new QWidget;
    row->setObjectName(key);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 2, 0, 2);
    line->addWidget(historyText(label, 13.5, 500, LPalette::secondaryText));
    line->addStretch(1);
    line->addWidget(historyText(figure, 14, weight, LPalette::ink));
    return row;
}

// 0 phone, 1 up to the desk, 2 desk: the columns and where the detail stands.
int historyWidthClass(int width)
{
    // 500 gives 0, 501 and 1100 give 1, and 1101 gives 2. isDesk() draws the same upper line, so
    // class 2 and isDesk() must keep agreeing.
    return width <= historyPhoneWidth ? 0 : width <= historyDeskWidth ? 1 : 2;
}

} // namespace

// The initialisers read `_inputs` and not the parameter, which has been moved from by then, so
// `_inputs` must be declared before `_logic` in the class. The search lambda copies the history
// pointer and does not depend on this object.
SalesHistoryScreen::SalesHistoryScreen(SalesHistoryInputs inputs, QWidget *parent)
    : QWidget(parent)
    , _inputs(std::move(inputs))
    , _logic([history = _inputs.history](const SaleHistoryQuery &query) { return history->search(query); },
             *_inputs.clock, _inputs.openShiftId, _inputs.invoicedSales)
    , _search(new LTextController({}, this))
{
    Q_ASSERT_X(_inputs.history != nullptr && _inputs.currencies != nullptr && _inputs.clock != nullptr,
               "SalesHistoryScreen", "the history, the currencies and the clock are required");
    setObjectName(QStringLiteral("sales-history"));

    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    // The filters come first because redraw() places them and puts them in the tab order; their
    // pointers must be set before it runs.
    column->addWidget(buildFilters());

    auto *content = new QHBoxLayout;
    content->setSpacing(16);
    auto *listColumn = new QVBoxLayout;
    listColumn->setSpacing(8);
    _table = new LDataTable({});
    _table->setObjectName(QStringLiteral("tabla-ventas"));
    listColumn->addWidget(_table, 1);
    _more = new SBtn({.key = QStringLiteral("sales-history-more"),
                      .label = QStringLiteral("Ver más tickets"),
                      .onPressed =
                          [this] {
                              _logic.showMore();
                              redraw();
                          },
                      .tone = SBtnTone::quiet});
    listColumn->addWidget(_more, 0, Qt::AlignHCenter);
    content->addLayout(listColumn, 1);
    _panel = new QWidget;
    _panel->setObjectName(QStringLiteral("ficha-ticket"));
    _panel->setFixedWidth(historyPanelWidth);
    // fillDetail() casts the holder's layout to a QVBoxLayout, so any widget handed to it needs
    // one from the start.
    new QVBoxLayout(_panel);
    content->addWidget(_panel, 0, Qt::AlignTop);
    column->addLayout(content, 1);

    QList<QWidget *> actions;
    // Without a place to write files there is neither an export button nor an `_export`, which is
    // why exportList() tests the pointer.
    if (_inputs.files != nullptr && _inputs.clock != nullptr) {
        // This button stays hidden and serves for its menu of formats, which the visible
        // "Exportar" button opens through exportList(). The document lambda reads `_logic` when
        // called, so it takes the sales, period and search as they stand then.
        _export = new ExportMenuButton(
            _inputs.exportBranding,
            [this] { return salesHistoryExportDocument(_logic.results(), _logic.range(), _logic.text()); },
            {ExportFormat::xlsx, ExportFormat::pdf}, *_inputs.files, *_inputs.clock, this);
        _export->hide();
        actions.append(
            new SBtn({.key = QStringLiteral("sales-history-export"),
                      .label = QStringLiteral("Exportar"),
                      .icon = historyUploadIcon,
                      .onPressed = [this] { runDetached(exportList(), QStringLiteral("exportar tickets")); },
                      .tooltip = QStringLiteral("Exportar")}));
    }
    auto *screen = new LScreen({.title = QStringLiteral("Historial de ventas"),
                                .body = body,
                                .onBack = _inputs.onBack,
                                .actions = actions});
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(screen);

    // redraw() shows only what `_logic` already holds, so the first reading has to come before it.
    _logic.reload();
    redraw();
}

// Makes the search field and the two segment controls once; later changes only refill or move
// them. The segments start without options and get them from showFilters(), before placeFilters()
// puts all three in the grid.
QWidget *SalesHistoryScreen::buildFilters()
{
    auto *filters = new QWidget;
    filters->setObjectName(QStringLiteral("tabla-filtros"));
    _filterRow = new QGridLayout(filters);
    _filterRow->setContentsMargins(0, 0, 0, 0);
    _filterRow->setSpacing(10);
    _field = new SField({.controller = _search,
                         .fieldKey = QStringLiteral("tabla-buscar"),
                         .hint = QStringLiteral("Folio, cliente o monto"),
                         .icon = LIcons::search(),
                         .onChanged = [this](const QString &text) {
                             // The segments do not depend on the text, so unlike the two handlers
                             // below this one skips showFilters(). The notice goes because it told
                             // of an action made before the list changed.
                             _logic.setText(text);
                             _notice.reset();
                             redraw();
                         }});
    _field->setObjectName(QStringLiteral("tabla-buscar"));
    _kinds = new SSeg({}, {}, [this](const QVariant &value) {
        _logic.setKind(historyKindFromKey(value.toString()));
        _notice.reset();
        // The options are set again from `_logic`, so that the marked segment is the one the logic
        // really took.
        showFilters();
        redraw();
    });
    _kinds->setObjectName(QStringLiteral("tabla-filtro"));
    _ranges = new SSeg({}, {}, [this](const QVariant &value) {
        _logic.setRange(historyRangeFromKey(value.toString()));
        _notice.reset();
        showFilters();
        redraw();
    });
    _ranges->setObjectName(QStringLiteral("tabla-periodo"));
    showFilters();
    // In their row from the start, so that they stand before the list in the focus chain.
    placeFilters();
    return filters;
}

// Fills both segment controls from `_logic`, which holds the choice; the controls are never asked
// what is marked. Each option's value must be a key that the handlers in buildFilters() can read
// back.
void SalesHistoryScreen::showFilters()
{
    QList<SSegOption> kinds{{.value = QStringLiteral("todos"),
                             .label = QStringLiteral("Todas"),
                             .key = QStringLiteral("filtro-todos")}};
    for (const HistoryKind kind :
         {HistoryKind::cash, HistoryKind::card, HistoryKind::invoiced, HistoryKind::voided}) {
        kinds.append({.value = toKey(kind),
                      .label = historyKindLabel(kind),
                      .key = QStringLiteral("filtro-") + toKey(kind)});
    }
    _kinds->setOptions(kinds, _logic.kind() ? toKey(*_logic.kind()) : QStringLiteral("todos"));
    QList<SSegOption> ranges;
    // The logic decides which periods are offered, so the shift's segment is absent when no shift
    // is open.
    for (const HistoryRange range : _logic.ranges()) {
        ranges.append({.value = toKey(range),
                       .label = historyRangeLabel(range),
                       .key = QStringLiteral("periodo-") + toKey(range)});
    }
    _ranges->setOptions(ranges, toKey(_logic.range()));
}

// Lays the three controls out for the current `_widthClass`, so redraw() must store the new class
// before calling this.
void SalesHistoryScreen::placeFilters()
{
    // The desk has room for one line; below it the segments go under the search, and a phone gives
    // the search the whole width and each segment a line of its own.
    for (QWidget *widget :
         {static_cast<QWidget *>(_field), static_cast<QWidget *>(_kinds), static_cast<QWidget *>(_ranges)}) {
        // Taking a widget out of the grid neither deletes nor hides it. On the first call the
        // widgets are not in the grid yet and this does nothing.
        _filterRow->removeWidget(widget);
    }
    // Each layout stretches a different column: 3 on the desk, 2 below it, 0 on a phone. One left
    // over from the previous layout would go on taking space.
    for (int column = 0; column < 4; ++column) {
        _filterRow->setColumnStretch(column, 0);
    }
    const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
    if (_widthClass == 2) {
        _field->setFixedWidth(220);
        _filterRow->addWidget(_field, 0, 0, left);
        _filterRow->addWidget(_kinds, 0, 1, left);
        _filterRow->addWidget(_ranges, 0, 2, left);
        _filterRow->setColumnStretch(3, 1);
    } else if (_widthClass == 1) {
        _field->setFixedWidth(220);
        // The search spans three columns so that it does not have to fit in the column of the
        // segment below it.
        _filterRow->addWidget(_field, 0, 0, 1, 3, left);
        _filterRow->addWidget(_kinds, 1, 0, left);
        _filterRow->addWidget(_ranges, 1, 1, left);
        _filterRow->setColumnStretch(2, 1);
    } else {
        // setFixedWidth() in the other branches pins both the minimum and the maximum, so both
        // have to be released before the field can fill a phone's width.
        _field->setMinimumWidth(0);
        _field->setMaximumWidth(QWIDGETSIZE_MAX);
        _filterRow->addWidget(_field, 0, 0);
        _filterRow->addWidget(_kinds, 1, 0, left);
        _filterRow->addWidget(_ranges, 2, 0, left);
        _filterRow->setColumnStretch(0, 1);
    }
}

QCoro::Task<> SalesHistoryScreen::exportList()
{
    if (_export != nullptr) {
        co_await _export->choose(this);
    }
}

bool SalesHistoryScreen::isDesk() const
{
    return window()->width() > historyDeskWidth;
}

// Redraws only when the width crosses a limit: going from 1200 to 1150 keeps class 2, going on to
// 1100 gives class 1. redraw() stores the new class early, so a resize caused by the redraw itself
// does not start another.
void SalesHistoryScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (historyWidthClass(window()->width()) != _widthClass) {
        redraw();
    }
}

// Brings the whole page in line with `_logic` and the window's width. It may be called at any
// time, but the order inside matters: filters are placed, the table gets its spec, the details are
// refilled, the tab order is chained, and the focus is restored last.
void SalesHistoryScreen::redraw()
{
    // Typing, a pick or an action redraws the detail: its buttons are made anew, and the one that
    // had the focus comes back so the cashier's next key acts where it was.
    const LFocusKeep page(this);
    // An open sheet has its detail rebuilt in this pass too, so its focus is kept apart from the
    // page's.
    const LFocusKeep sheet(_sheet);
    const int width = window()->width();
    // Stores the new class and hands back the old one in a single step; placeFilters() below
    // already reads the new value.
    const int before = std::exchange(_widthClass, historyWidthClass(width));
    const std::vector<SaleRecord> &sales = _logic.results();
    const bool wide = width > historyPhoneWidth;
    if (_widthClass != before) {
        placeFilters();
    }

    // The columns must match the cells of buildRow() in number and order: Ticket, Hora, Forma,
    // Total and the tag on the desk, four without Hora below it, and just Ticket and Total on a
    // phone.
    QList<LDataColumn> columns{{.label = QStringLiteral("Ticket")}};
    if (isDesk()) {
        columns.append({.label = QStringLiteral("Hora"), .width = 140, .flex = 0});
    }
    if (wide) {
        columns.append({.label = QStringLiteral("Forma"), .width = 120, .flex = 0});
    }
    columns.append({.label = QStringLiteral("Total"), .width = 124, .flex = 0, .alignEnd = true});
    if (wide) {
        // The tag column has no heading; buildRow() fills it with a tag or an empty widget.
        columns.append({.label = QString(), .width = 112, .flex = 0});
    }
    QStringList keys;
    std::optional<int> selectedRow;
    // May be null, as when the search finds nothing; then no row is marked and the details are
    // left empty.
    const SaleRecord *selected = _logic.selected();
    for (int i = 0; i < static_cast<int>(sales.size()); ++i) {
        keys << QStringLiteral("sale-row-") + sales[i].receiptNumber;
        if (selected != nullptr && sales[i].id == selected->id) {
            selectedRow = i;
        }
    }
    // The callbacks look rows up in `_logic` when they are called and hold no reference to
    // `sales`. Row numbers therefore hold only for the results this spec was made from, and a
    // change of results needs a redraw.
    LDataTableSpec spec{.columns = columns,
                        .rowCount = static_cast<int>(sales.size()),
                        .buildRow = [this](int row) { return buildRow(row); },
                        .emptyText = historyEmptyText(_logic.text()),
                        .onRowTap = [this](int row) { choose(_logic.results().at(row).id); },
                        .selectedRow = selectedRow,
                        .rowKeys = keys,
                        .arrowsChoose = true};
    _table->setSpec(std::move(spec));
    _more->setVisible(_logic.hasMore());

    // Below the desk the panel is hidden but is still filled further down; there the detail is
    // read in the sheet that choose() opens.
    _panel->setVisible(isDesk() && selected != nullptr);
    // Controls made anew join the end of the window's focus chain, past the shell's rail: Tab is
    // put back to walk the page as it stands, the list being one stop.
    QList<QWidget *> order{_field->focusProxy(), _kinds, _ranges, _table->keyboardStop(), _more};
    // fillDetail() returns the new buttons in the order they are drawn, or nothing when no sale is
    // selected, so the chain then ends at "Ver más".
    order += fillDetail(_panel);
    chainTabs(order);
    // An open sheet shows the same selected sale, so it is refilled along with the panel.
    if (_sheet) {
        QList<QWidget *> sheetOrder = fillDetail(_sheet);
        // The close button stands beside the sheet's content, in the holder around it, so
        // fillDetail() neither rebuilds nor returns it. It is looked up here to come last in the
        // tab order.
        if (QWidget *holder = _sheet->parentWidget()) {
            sheetOrder += holder->findChild<QWidget *>(QStringLiteral("ficha-cerrar"));
        }
        chainTabs(sheetOrder);
    }
    // Restoring has to wait until here, when the new buttons exist and have been shown. The same
    // two names are given for the page and for the sheet.
    const QStringList next{QStringLiteral("ticket-button"), _table->keyboardStop()->objectName()};
    page.restore(next);
    sheet.restore(next);
}

// Makes the cells of one row, which must follow the columns chosen in redraw(): five on the desk,
// four below it, two on a phone. What loses its column moves into the small line under the receipt
// number, so a phone row reads customer, time and tag there.
QList<QWidget *> SalesHistoryScreen::buildRow(int index) const
{
    const SaleRecord &sale = _logic.results().at(index);
    const bool desk = isDesk();
    const bool wide = window()->width() > historyPhoneWidth;
    auto *ticket = new QWidget;
    auto *stack = new QVBoxLayout(ticket);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    stack->addWidget(historyText(sale.receiptNumber, 14, 600, LPalette::ink));
    // A sale without a customer is listed as "Mostrador".
    QString under = sale.customerName.value_or(QStringLiteral("Mostrador"));
    // Without the time column the time goes under the receipt number.
    if (!desk) {
        under += QStringLiteral(" · ") + sale.clockText();
    }
    // Without the tag column the state goes there too.
    if (!wide) {
        if (const std::optional<HistoryMark> tag = historyTagOf(sale)) {
            under += QStringLiteral(" · ") + tag->text;
        }
    }
    stack->addWidget(historyText(under, 12, 400, LPalette::muted));
    QList<QWidget *> cells{ticket};
    if (desk) {
        cells.append(LDataTable::cellText(sale.dayMonthText() + QLatin1Char(' ') + sale.clockText()));
    }
    if (wide) {
        cells.append(LDataTable::cellText(historyMethodsOf(sale)));
    }
    // A voided sale keeps its total in the list but in the muted colour.
    cells.append(historyText(formatMoney(sale.total, *_inputs.currencies), 14, 700,
                             sale.voidedAt ? LPalette::muted : LPalette::ink));
    // The cast holds because the last cell is the label historyText() has just returned; it must
    // stay right after that append.
    static_cast<LTextLabel *>(cells.last())->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    if (wide) {
        // A sale without a tag still gets an empty widget, so the row has as many cells as there
        // are columns.
        const std::optional<HistoryMark> tag = historyTagOf(sale);
        cells.append(tag ? static_cast<QWidget *>(new STag(tag->text, historyTagTone(tag->tone)))
                         : new QWidget);
    }
    return cells;
}

// Empties the holder and builds the selected sale's detail in it, for the panel and the sheet
// alike. It returns the action buttons in tab order. With no sale selected the holder stays empty
// and so does the list.
QList<QWidget *> SalesHistoryScreen::fillDetail(QWidget *holder)
{
    auto *column = static_cast<QVBoxLayout *>(holder->layout());
    // takeAt() hands over ownership of the item, so it is deleted here. Its widget is a separate
    // object and still belongs to the holder, and the stretch at the end has no widget.
    while (QLayoutItem *item = column->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            // Hidden now: the focus must not stay on a button that is going.
            widget->hide();
            // Deletion waits for the event loop because this redraw may have been started by the
            // press of one of these very buttons.
            widget->deleteLater();
        }
        delete item;
    }
    const SaleRecord *chosen = _logic.selected();
    if (chosen == nullptr) {
        return {};
    }
    const SaleRecord &sale = *chosen;
    const CurrencyCatalog &currencies = *_inputs.currencies;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto *head = new QHBoxLayout;
    auto *titles = new QVBoxLayout;
    titles->addWidget(historyText(QStringLiteral("Ticket ") + sale.receiptNumber, 18, 700, LPalette::ink,
                                  QStringLiteral("ticket-titulo")));
    QString when = sale.longDateText() + QStringLiteral(" · ") + sale.clockText();
    if (sale.customerName) {
        when += QStringLiteral(" · ") + *sale.customerName;
    }
    titles->addWidget(historyText(when, 12.5, 400, LPalette::muted));
    head->addLayout(titles, 1);
    const HistoryMark status = historyStatusOf(sale);
    auto *pill = new LPill(status.text, status.tone);
    pill->setObjectName(QStringLiteral("ticket-estado"));
    head->addWidget(pill, 0, Qt::AlignTop);
    auto *headBox = new QWidget;
    headBox->setLayout(head);
    column->addWidget(headBox);

    // The note appears only when something was voided or refunded: red once the sale is voided,
    // amber for refunds alone.
    const QStringList happened = historyHappenedLines(sale, currencies);
    if (!happened.isEmpty()) {
        auto *note = new LNote(happened.join(QLatin1Char('\n')), sale.voidedAt ? LTone::red : LTone::amber);
        note->setObjectName(QStringLiteral("ticket-que-paso"));
        column->addWidget(note);
    }
    column->addWidget(historyFigure(QStringLiteral("ticket-total"), QStringLiteral("Total"),
                                    formatMoneyCode(sale.total, currencies), 800));
    // What was given back is the total less the net: a total of 10000 with a net of 7500 shows
    // 2500 as "Devuelto" and 7500 as "Neto". A voided sale skips both rows, even if part of it had
    // been refunded before.
    if (const qint64 refunded = sale.total - sale.netTotal(); refunded > 0 && !sale.voidedAt) {
        column->addWidget(historyFigure(QStringLiteral("ticket-devuelto"), QStringLiteral("Devuelto"),
                                        QStringLiteral("−") + formatMoneyCode(refunded, currencies)));
        column->addWidget(historyFigure(QStringLiteral("ticket-neto"), QStringLiteral("Neto"),
                                        formatMoneyCode(sale.netTotal(), currencies)));
    }
    // The names are numbered by position and not by method, so two card payments become
    // "ticket-pago-0" and "ticket-pago-1" and stay distinct.
    int index = 0;
    for (const SalePaymentRecord &payment : sale.payments) {
        column->addWidget(historyFigure(QStringLiteral("ticket-pago-") + QString::number(index++),
                                        historyMethodName(payment.method),
                                        formatMoneyCode(payment.amount, currencies), 500));
    }
    // The notice is page state, not part of the sale, so it comes back on every rebuild until a
    // handler resets or replaces it.
    if (_notice) {
        auto *note = new LNote(_notice->message, _notice->bad ? LTone::red : LTone::green);
        note->setObjectName(QStringLiteral("sales-history-notice"));
        column->addWidget(note);
    }

    auto *actions = new QWidget;
    auto *grid = new QGridLayout(actions);
    grid->setContentsMargins(0, 4, 0, 0);
    grid->setSpacing(8);
    // A button without its action is drawn faded: only what the sale allows is offered.
    const auto offered = [](bool allowed, std::function<void()> action) {
        return allowed ? std::move(action) : std::function<void()>{};
    };
    // Reprinting depends only on the page having been given the action, so a voided sale can be
    // reprinted. Refund and void also ask the sale itself, with the same tests that refund() and
    // voidSelected() repeat when pressed.
    const bool canReprint = static_cast<bool>(_inputs.reprint);
    const bool canRefund = sale.canBeRefunded() && static_cast<bool>(_inputs.askRefund);
    const bool canVoid = sale.canBeVoided() && static_cast<bool>(_inputs.askVoid);
    // A cancelled sale can no longer be invoiced; one that already asked may ask again.
    const bool canInvoice = !sale.voidedAt && static_cast<bool>(_inputs.requestInvoice);
    QList<QWidget *> buttons{
        new SBtn({.key = QStringLiteral("ticket-button"),
                  .label = QStringLiteral("Ver ticket"),
                  .icon = LIcons::receipt(),
                  .onPressed = [this] { viewTicket(); },
                  .expand = true}),
        new SBtn({.key = QStringLiteral("reprint-button"),
                  .label = QStringLiteral("Reimprimir"),
                  .onPressed = offered(canReprint, [this] { reprint(); }),
                  .expand = true}),
        new SBtn({.key = QStringLiteral("refund-button"),
                  .label = QStringLiteral("Devolución"),
                  .onPressed = offered(canRefund, [this] { refund(); }),
                  .expand = true}),
        new SBtn({.key = QStringLiteral("void-button"),
                  .label = sale.voidedAt ? QStringLiteral("Ya cancelada") : QStringLiteral("Cancelar venta"),
                  .onPressed = offered(canVoid, [this] { voidSelected(); }),
                  .tone = SBtnTone::danger,
                  .expand = true})};
    // These positions hold only until "Factura" is inserted at 2, which moves the refund and void
    // buttons to 3 and 4. Enabling by index must therefore come first.
    buttons[1]->setEnabled(canReprint);
    buttons[2]->setEnabled(canRefund);
    buttons[3]->setEnabled(canVoid);
    if (canInvoice) {
        buttons.insert(2, new SBtn({.key = QStringLiteral("invoice-button"),
                                    .label = QStringLiteral("Factura"),
                                    .onPressed = [this] { requestInvoice(); },
                                    .expand = true}));
    }
    // Two buttons to a row. With "Factura" there are five, and the cancel button, at index 4,
    // lands alone in row 2, column 0.
    for (int i = 0; i < buttons.size(); ++i) {
        grid->addWidget(buttons[i], i / 2, i % 2);
    }
    column->addWidget(actions);
    column->addStretch(1);
    // Shown now rather than on the next turn of the event loop, so the focus can come back to them
    // before the next key is read.
    for (QWidget *fresh : holder->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        // The old widgets are still children here, as deleteLater() has not run yet. The hide()
        // above marked them as explicitly hidden, and this test keeps them from being shown again.
        if (!fresh->testAttribute(Qt::WA_WState_ExplicitShowHide)) {
            fresh->show();
        }
    }
    return buttons;
}

// Links each widget to the one before it. A list of none or one makes no link, so the empty result
// of fillDetail() needs no special case.
void SalesHistoryScreen::chainTabs(const QList<QWidget *> &order)
{
    for (qsizetype at = 1; at < order.size(); ++at) {
        QWidget::setTabOrder(order[at - 1], order[at]);
    }
}

// Selects a sale and makes its detail visible. The comparison comes before select() because a
// notice belongs to the sale it was made for: picking another clears it, picking the same one
// keeps it.
void SalesHistoryScreen::choose(const QString &saleId)
{
    const SaleRecord *before = _logic.selected();
    if (before == nullptr || before->id != saleId) {
        _notice.reset();
    }
    _logic.select(saleId);
    redraw();
    // On the desk the panel already shows the sale, and an open sheet was refilled by the redraw
    // above; a second sheet must not be stacked on it.
    if (isDesk() || _sheet) {
        return;
    }
    // Up to the desk the list takes the width: the detail opens in a sheet at the side.
    SSideSheetBuilder builder = [this](LRoute &route) -> QWidget * {
        auto *holder = new QWidget;
        holder->setObjectName(QStringLiteral("ficha-ticket"));
        auto *column = new QVBoxLayout(holder);
        column->setContentsMargins(20, 20, 20, 20);
        // The detail gets a widget of its own inside the holder, because fillDetail() clears
        // everything in the widget it is given and would otherwise take the close button along.
        auto *sheet = new QWidget;
        new QVBoxLayout(sheet);
        // From here on redraw() finds the sheet and keeps it up to date. The redraw in choose()
        // ran before it existed, hence the fill on the next step.
        _sheet = sheet;
        fillDetail(sheet);
        column->addWidget(sheet, 1);
        column->addWidget(new SBtn({.key = QStringLiteral("ficha-cerrar"),
                                    .label = QStringLiteral("Cerrar"),
                                    .onPressed = [&route] { route.close(); },
                                    .tone = SBtnTone::quiet}));
        return holder;
    };
    showSideSheet(this, builder, QStringLiteral("ficha-ticket-hoja"));
}

// Showing the receipt changes nothing in the sale, so `_busy` is not consulted and the list is not
// read again.
void SalesHistoryScreen::viewTicket()
{
    const SaleRecord *sale = _logic.selected();
    if (sale == nullptr || !_inputs.showReceipt) {
        return;
    }
    runDetached(_inputs.showReceipt(this, *sale), QStringLiteral("ver ticket"),
                failureUnderDetail(QStringLiteral("No se pudo mostrar el ticket. Intenta de nuevo.")));
}

// The task takes the sale by value, so it stays whole if the list is read again while the printer
// works.
void SalesHistoryScreen::reprint()
{
    const SaleRecord *sale = _logic.selected();
    if (sale == nullptr || !_inputs.reprint) {
        return;
    }
    runDetached(reprintAsync(*sale), QStringLiteral("reimprimir ticket"),
                failureUnderDetail(QStringLiteral("No se pudo imprimir: el ticket no se pudo armar.")));
}

// Checks again what the button offered, and `_busy` as well, then leaves the asking and recording
// to reverseAsync(). `record` runs only after the dialog has returned a request.
void SalesHistoryScreen::refund()
{
    const SaleRecord *sale = _logic.selected();
    if (sale == nullptr || _busy || !_inputs.askRefund || !sale->canBeRefunded()) {
        return;
    }
    std::function<QString(const HistoryRefundRequest &)> record =
        [this, sold = *sale](const HistoryRefundRequest &request) {
            // The recording works on the copy of the sale taken at the press, as the results may
            // have been replaced while the dialog was open. If it throws, no success text is
            // returned: reverseAsync() handles a UserError and the failure report the rest.
            _inputs.history->refund(sold, request.lines, request.reason, request.authoriser);
            return QStringLiteral("Devolución de ") + formatMoneyCode(request.total, *_inputs.currencies)
                   + QStringLiteral(" en el folio ") + sold.receiptNumber;
        };
    runDetached(
        reverseAsync<HistoryRefundRequest>(*sale, _inputs.askRefund, std::move(record)),
        QStringLiteral("devolución"),
        failureUnderDetail(QStringLiteral("No se pudo hacer la devolución; no se anotó nada. Intenta de "
                                          "nuevo.")));
}

// Takes the same path as refund(), with its own request type and recording step. The cashier named
// in the notice is the one in the request.
void SalesHistoryScreen::voidSelected()
{
    const SaleRecord *sale = _logic.selected();
    if (sale == nullptr || _busy || !_inputs.askVoid || !sale->canBeVoided()) {
        return;
    }
    std::function<QString(const HistoryVoidRequest &)> record =
        [this, sold = *sale](const HistoryVoidRequest &request) {
            _inputs.history->voidSale(sold, request.cashierId, request.cashierName, request.reason);
            return QStringLiteral("Venta ") + sold.receiptNumber + QStringLiteral(" cancelada por ")
                   + request.cashierName;
        };
    runDetached(
        reverseAsync<HistoryVoidRequest>(*sale, _inputs.askVoid, std::move(record)),
        QStringLiteral("cancelar venta"),
        failureUnderDetail(QStringLiteral("No se pudo cancelar la venta; no se anotó nada. Intenta de "
                                          "nuevo.")));
}

// The given action does the whole request, and only a failure comes back to this page, through the
// report. An earlier notice is dropped first so that it is not taken for the outcome of this one.
void SalesHistoryScreen::requestInvoice()
{
    const SaleRecord *sale = _logic.selected();
    if (sale == nullptr || _busy || !_inputs.requestInvoice || sale->voidedAt) {
        return;
    }
    _notice.reset();
    runDetached(_inputs.requestInvoice(this, *sale), QStringLiteral("pedir factura"),
                failureUnderDetail(QStringLiteral("No se pudo pedir la factura; no se anotó nada. Intenta de "
                                                  "nuevo.")));
}

// Prints first and reports after. The page may be closed during the wait, so no member is touched
// until `alive` has been tested.
QCoro::Task<> SalesHistoryScreen::reprintAsync(SaleRecord sale)
{
    QPointer<SalesHistoryScreen> alive(this);
    QCoro::Task<TicketPrintResult> printing = _inputs.reprint(sale);
    const TicketPrintResult result = co_await std::move(printing);
    if (!alive) {
        co_return;
    }
    if (result.status == TicketPrintStatus::printed) {
        _notice = HistoryNotice{false, QStringLiteral("Ticket ") + sale.receiptNumber
                                           + QStringLiteral(" reimpreso")};
    } else {
        _notice = HistoryNotice{true, QStringLiteral("No se pudo imprimir: ") + result.message};
    }
    // Printing changes no sale, so a redraw is enough and the sales are not read again.
    redraw();
}

// The shared path of refund and void: ask, then record, then report. `_busy` is set before asking,
// so another press is refused while the dialog is open. The template is defined in this source
// file, so it can be used only with the request types instantiated here.
template <typename Request>
QCoro::Task<> SalesHistoryScreen::reverseAsync(
    SaleRecord sale, std::function<QCoro::Task<std::optional<Request>>(QWidget *, SaleRecord)> ask,
    std::function<QString(const Request &)> record)
{
    QPointer<SalesHistoryScreen> alive(this);
    _busy = true;
    QCoro::Task<std::optional<Request>> asking = ask(this, std::move(sale));
    // NOLINTNEXTLINE(bugprone-use-after-move): a template coroutine's wait reads as a use of `sale`
    const std::optional<Request> request = co_await std::move(asking);
    if (!alive) {
        co_return;
    }
    _busy = false;
    // No request means the dialog ended without one: nothing is recorded, and the list and any
    // earlier notice stay as they are.
    if (!request) {
        co_return;
    }
    QString done;
    // Only a UserError is handled here, as its text is meant for the cashier. Any other exception
    // leaves the coroutine and reaches the report made by failureUnderDetail().
    try {
        done = record(*request);
    } catch (const UserError &refused) {
        afterAction({true, refused.userMessage()});
        co_return;
    }
    afterAction({false, done});
}

// Makes the handler for exceptions that escape a detached action. `failed` is what the cashier
// reads unless the exception is a UserError with words of its own.
DetachedFailureReport SalesHistoryScreen::failureUnderDetail(QString failed)
{
    return [alive = QPointer<SalesHistoryScreen>(this),
            failed = std::move(failed)](const QString &what, const std::exception_ptr &error) {
        // Logging comes before the test of `alive`, so a failure is logged even when the page has
        // been closed.
        logDetachedFailure(what, error);
        if (!alive) {
            return;
        }
        QString message = failed;
        try {
            // An exception_ptr cannot be inspected directly; throwing it again lets the catch
            // clauses sort it by type.
            std::rethrow_exception(error);
        } catch (const UserError &refused) {
            message = refused.userMessage();
        } catch (...) {
            // The technical detail went to the log; the cashier reads what did not happen.
        }
        // An exception out of the dialog or the recording skips the reset in reverseAsync().
        // Without this one the page would go on refusing refunds, voids and invoices.
        alive->_busy = false;
        alive->_notice = HistoryNotice{true, message};
        alive->redraw();
    };
}

// Ends a refund or void, whether done or refused: the sales are read again, then the notice is set
// and drawn with the fresh detail. The sale stays selected while it is still listed, so the notice
// then stands under it.
void SalesHistoryScreen::afterAction(HistoryNotice notice)
{
    // A refusal reloads too: another register may have changed the sale meanwhile.
    _logic.reload();
    _notice = std::move(notice);
    redraw();
}
