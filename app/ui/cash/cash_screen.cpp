/*
 * Shows the open shift's drawer: a tile for each currency, its details, advice to withdraw and the
 * table of money in and out. Each reload reads the stores afresh into a new logic object and draws
 * the screen from it, while the chosen currency and the dismissed advice are kept by the screen
 * itself. Movements are recorded and cancelled through coroutines that wait for a dialog or a
 * permission, check that the screen still exists, write to the book and reload. The builder at the
 * end picks between this screen and a notice that no shift is open.
 */
#include "ui/cash/cash_screen.h"

#include "data/cash/cash_movement_repository.h"
#include "data/currencies/currency_repository.h"
#include "data/settings/business_settings_repository.h"
#include "data/shifts/shift_repository.h"
#include "domain/base/user_error.h"
#include "domain/cash/currency_catalog.h"
#include "session/cash_stores.h"
#include "ui/cash/cash_movement_form.h"
#include "ui/cash/cash_texts.h"
#include "ui/cash/cash_widgets.h"
#include "ui/design/buttons/l_buttons.h"
#include "ui/design/overlay/l_dialog.h"
#include "ui/design/overlay/l_overlay.h"
#include "ui/design/overlay/l_toast.h"
#include "ui/design/signal/l_signal_module.h"
#include "ui/design/table/l_data_table.h"
#include "ui/design/tokens/l_focus_keep.h"
#include "ui/design/tokens/l_icons.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

QString localHour(const Timestamp &at)
{
    return cashHour(at.toDateTime().toLocalTime());
}

// The amount is made positive before formatting so that the sign stands ahead of all that the
// currency writes: -1250 becomes the minus sign followed by the text for 1250.
QString signedMoney(const QString &code, qint64 cents)
{
    const Currency currency = CurrencyCatalog::resolve(code);
    return cents < 0 ? QStringLiteral("−") + currency.format(-cents) : currency.format(cents);
}

} // namespace

// Builds the fixed frame once, with the header and its actions. Everything under the header
// belongs to the body grid, which is emptied and filled again on each rebuild.
CashScreen::CashScreen(CashScreenInput input, QWidget *parent)
    : QWidget(parent)
    , _input(std::move(input))
{
    setObjectName(QStringLiteral("cash-screen"));
    lHoldKeysOffTheTabChain(this);
    const QList<QWidget *> actions{
        new LSecondaryButton(
            LSecondaryButtonSpec{.key = QStringLiteral("caja-entrada"),
                                 .label = QStringLiteral("Entrada"),
                                 .onPressed = [this] { openMovement(CashMovementType::deposit); },
                                 .compact = true}),
        new LSecondaryButton(
            LSecondaryButtonSpec{.key = QStringLiteral("caja-salida"),
                                 .label = QStringLiteral("Salida"),
                                 .onPressed = [this] { openMovement(CashMovementType::withdrawal); },
                                 .compact = true}),
        new LPrimaryButton(LPrimaryButtonSpec{.key = QStringLiteral("caja-cerrar-turno"),
                                              .label = QStringLiteral("Cerrar turno"),
                                              .onPressed = _input.onCloseShift,
                                              .compact = true})};
    const QString title = _input.settings.registerLabel
                              ? QStringLiteral("Turno · ") + *_input.settings.registerLabel
                              : QStringLiteral("Turno");
    auto *header = new SHeader(
        SHeaderSpec{.title = title,
                    .subtitle = new LTextLabel(QStringLiteral("Abierto desde ") + cashHour(_input.openedAt),
                                               cashText(500, LPalette::muted, 13)),
                    .actions = actions});
    auto *bodyWidget = new QWidget;
    _body = new QGridLayout(bodyWidget);
    _body->setContentsMargins(0, 0, 0, 0);
    _body->setSpacing(8);
    auto *module = new SModule(SModuleSpec{.header = header, .body = bodyWidget});
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(module);
    // Comes last because it fills the body grid, which has to exist by then.
    reload();
}

// Brings the screen up to date with the stores; called after anything that may have changed them.
// It is also how a new currency or a dismissed advice takes effect.
void CashScreen::reload()
{
    CashMovementRepository &movements = _input.book->movements();
    CashScreenData data;
    // Without a ledger source the table is simply empty.
    data.ledger = _input.ledger ? _input.ledger() : std::vector<CashLedgerRow>{};
    // The list is made from the configured currencies and those the repository reports for this
    // shift.
    data.currencies = cashCurrencyList(_input.currencies, movements.currenciesOf(_input.shiftId));
    for (const QString &code : data.currencies) {
        data.summaries[code] = movements.summary(_input.shiftId, code);
        data.balances[code] = movements.balance(_input.shiftId, code);
    }
    data.singleLimitExcess = movements.limitStatus(_input.shiftId).excess();
    // The old logic is replaced, and with it go its selection and its dismissal. Both are put back
    // below from the screen's own members; otherwise recording a movement would return the user to
    // the default currency and bring back advice already closed.
    _logic = std::make_unique<CashScreenLogic>(_input.settings, std::move(data));
    if (_selected) {
        _logic->select(*_selected);
    }
    if (_adviceDismissed) {
        _logic->dismissAdvice();
    }
    rebuild();
}

// Rebuilds only when the width crosses a limit, so dragging a window's edge does not redraw the
// screen at each step. A width of 500 is still the narrow class, 501 to 900 the middle one and 901
// the wide one.
void CashScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int widthClass = width() <= 500 ? 0 : (width() <= 900 ? 1 : 2);
    if (widthClass != _widthClass) {
        _widthClass = widthClass;
        rebuild();
    }
}

// Places the same parts in one of three arrangements. The widgets are made anew each time, so
// nothing may hold on to one of them across a rebuild.
void CashScreen::rebuild()
{
    clearLayout(_body);
    // Stretches belong to the grid and not to its items, so they outlast the emptying. Left alone,
    // the second column's share from the wide arrangement would still take space in the narrow
    // one.
    for (int column = 0; column < 3; ++column) {
        _body->setColumnStretch(column, 0);
    }
    // The class is negative until the first resize event, and the wide arrangement serves until
    // then.
    const int widthClass = _widthClass < 0 ? 2 : _widthClass;
    // Null when there is nothing to advise, so each arrangement tests it before adding it.
    QWidget *adviceBox = advice();
    // The narrow arrangement has one column and leaves out the details sheet.
    if (widthClass == 0) {
        _body->addWidget(tiles(), 0, 0);
        if (adviceBox) {
            _body->addWidget(adviceBox, 1, 0);
        }
        QWidget *rows = table();
        // A minimum of 528 pixels (432 plus 96), which keeps the table from being squeezed by the
        // parts above it.
        rows->setMinimumHeight(6 * 72 + 96);
        _body->addWidget(rows, 2, 0);
        _body->setRowStretch(2, 1);
    } else if (widthClass == 1) {
        _body->addWidget(tiles(), 0, 0);
        _body->addWidget(details(), 0, 1);
        // Spans both columns, as the table beneath it does.
        if (adviceBox) {
            _body->addWidget(adviceBox, 1, 0, 1, 2);
        }
        _body->addWidget(table(), 2, 0, 1, 2);
        _body->setColumnStretch(0, 1);
        _body->setColumnStretch(1, 1);
        _body->setRowStretch(2, 1);
    } else {
        // The side column keeps its 300 pixels and the table takes whatever width remains. The
        // stretch at the foot of the side column holds its sheets at the top.
        auto *side = new QWidget;
        side->setFixedWidth(300);
        auto *column = new QVBoxLayout(side);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(tiles());
        column->addWidget(details());
        if (adviceBox) {
            column->addWidget(adviceBox);
        }
        column->addStretch(1);
        _body->addWidget(side, 0, 0);
        _body->addWidget(table(), 0, 1);
        _body->setColumnStretch(1, 1);
        _body->setRowStretch(0, 1);
    }
}

// One button for each currency of the shift, sharing the width equally, with the selected one
// accented.
QWidget *CashScreen::tiles()
{
    auto *sheet = new CashBox(LPalette::surface, LPalette::line, 14);
    sheet->setObjectName(QStringLiteral("caja-resumen"));
    auto *row = new QHBoxLayout;
    for (const QString &code : _logic->data().currencies) {
        const bool selected = code == _logic->selected();
        auto *tile = new LSecondaryButton(
            LSecondaryButtonSpec{.key = QStringLiteral("caja-divisa-") + code,
                                 .label = cashTileName(code) + QStringLiteral("  ") + _logic->tileValue(code),
                                 .onPressed =
                                     [this, code] {
                                         // The choice is stored on the screen and not in the
                                         // logic, because the reload that follows makes a new
                                         // logic.
                                         _selected = code;
                                         reload();
                                     },
                                 .height = 56,
                                 .accent = selected,
                                 .fullWidth = true});
        row->addWidget(tile, 1);
    }
    sheet->column()->addLayout(row);
    return sheet;
}

QWidget *CashScreen::details()
{
    auto *sheet = new CashBox(LPalette::surface, LPalette::line, 14);
    sheet->setObjectName(QStringLiteral("caja-detalles"));
    // A blind count adds this notice. The logic was given the same settings, and the lines that
    // follow are the ones it returns.
    if (_input.settings.blind) {
        sheet->column()->addWidget(
            cashLine(QStringLiteral("En este negocio quien cuenta no ve cuánto debería haber. "
                                    "El resultado lo ven el dueño y los administradores."),
                     cashText(500, LPalette::secondaryText, 12.5), QStringLiteral("caja-a-ciegas")));
    }
    for (const CashDetailLine &line : _logic->detailLines()) {
        // A key marks the line that answers a tap; it becomes a button, and the others are plain
        // label and value pairs.
        if (!line.key.isEmpty()) {
            // The maximum's line tells, when tapped, who sets it.
            sheet->column()->addWidget(new LSecondaryButton(LSecondaryButtonSpec{
                .key = line.key,
                .label = line.label + QStringLiteral("  ") + line.value,
                .onPressed =
                    [this] {
                        showLToast(this,
                                   QStringLiteral("El máximo en caja lo pone el dueño en Configuración → "
                                                  "Reglas de efectivo."));
                    },
                .compact = true,
                .fullWidth = true}));
            continue;
        }
        auto *row = new QHBoxLayout;
        row->addWidget(new LTextLabel(line.label, cashText(500, LPalette::muted, 13)), 1);
        auto *value = cashLine(line.value, cashText(700, LPalette::ink, 13, true));
        value->setMaxLines(1);
        row->addWidget(value);
        sheet->column()->addLayout(row);
    }
    return sheet;
}

// Returns null when the logic has no advice, which also covers advice that was dismissed.
QWidget *CashScreen::advice()
{
    const std::optional<QString> text = _logic->adviceText();
    if (!text) {
        return nullptr;
    }
    auto *box = new CashBox(toneColors(LTone::amber).tint, 0, 12);
    box->setObjectName(QStringLiteral("caja-retiro-sugerido"));
    box->column()->addWidget(new LTextLabel(*text, cashText(700, toneColors(LTone::amber).ink, 13)));
    auto *buttons = new QHBoxLayout;
    // Read now and captured by the button, so the form opens with the amount that belonged to the
    // advice on show. It only fills the field, and the user can still change it.
    const qint64 amount = _logic->suggestedWithdrawal();
    buttons->addWidget(
        new LPrimaryButton(LPrimaryButtonSpec{
            .key = QStringLiteral("caja-registrar-retiro"),
            .label = QStringLiteral("Registrar retiro"),
            .onPressed = [this, amount] { openMovement(CashMovementType::withdrawal, amount); },
            .compact = true}),
        1);
    buttons->addWidget(new LIconButton(LIconButtonSpec{.key = QStringLiteral("caja-retiro-descartar"),
                                                       .icon = LIcons::close(),
                                                       .onPressed =
                                                           [this] {
                                                               // Kept on the screen so that the next reloads do not
                                                               // bring the advice back.
                                                               _adviceDismissed = true;
                                                               reload();
                                                           },
                                                       .tooltip = QStringLiteral("Descartar")}));
    box->column()->addLayout(buttons);
    return box;
}

// Shows the logic's rows. Drawer movements that are still in force can be tapped to cancel them;
// tapping another row does nothing.
QWidget *CashScreen::table()
{
    // A copy, which both closures below capture by value. They stay valid after a reload has
    // replaced the logic, and an index means the same row in the keys, the cells and the tap.
    const std::vector<CashLedgerRow> rows = _logic->rows();
    const bool narrow = _widthClass == 0;
    QList<LDataColumn> columns{{QStringLiteral("Hora"), narrow ? 86.0 : 96.0},
                               {QStringLiteral("Movimiento"), std::nullopt}};
    // The narrow table has three columns and drops the payment method, which then goes under the
    // concept. The cells built below must follow the same condition, or they would not match the
    // columns.
    if (!narrow) {
        columns << LDataColumn{QStringLiteral("Forma"), 120.0};
    }
    columns << LDataColumn{QStringLiteral("Importe"), narrow ? 124.0 : 140.0, 1, true};
    QStringList keys;
    for (const CashLedgerRow &row : rows) {
        // Rows with a drawer movement get a key from its id. The rest get an empty one but still
        // need their place, since the keys are matched to rows by position.
        keys << (row.movement ? QStringLiteral("movimiento-") + row.movement->id : QString());
    }
    auto *tableWidget = new LDataTable(LDataTableSpec{
        .columns = columns,
        .rowCount = static_cast<int>(rows.size()),
        .buildRow =
            [rows, narrow](int index) {
                const CashLedgerRow &row = rows.at(static_cast<std::size_t>(index));
                QList<QWidget *> cells;
                cells << new LTextLabel(localHour(row.at), cashText(600, LPalette::muted, 12.5, true));
                auto *what = new QWidget;
                auto *column = new QVBoxLayout(what);
                column->setContentsMargins(0, 0, 0, 0);
                column->setSpacing(1);
                LTextStyle conceptStyle = cashText(700, row.voided ? LPalette::faint : LPalette::ink, 13);
                auto *conceptLabel = new LTextLabel(row.conceptText, conceptStyle);
                conceptLabel->setMaxLines(1);
                // A voided row stays in the table, faint and struck through with a word saying so,
                // because the ledger keeps what was cancelled.
                if (row.voided) {
                    QFont font = conceptLabel->font();
                    font.setStrikeOut(true);
                    conceptLabel->setFont(font);
                }
                column->addWidget(conceptLabel);
                if (row.voided) {
                    column->addWidget(
                        new LTextLabel(QStringLiteral("Cancelado"), cashText(700, LPalette::danger, 11.5)));
                }
                if (narrow) {
                    column->addWidget(new LTextLabel(row.method, cashText(500, LPalette::muted, 11.5)));
                }
                // A reference can be present and yet empty, and an empty line would only add
                // height.
                if (row.reference && !row.reference->isEmpty()) {
                    column->addWidget(cashLine(*row.reference, cashText(500, LPalette::muted, 11.5),
                                               QStringLiteral("movimiento-referencia")));
                }
                cells << what;
                if (!narrow) {
                    cells << new LTextLabel(row.method, cashText(500, LPalette::secondaryText, 12.5));
                }
                auto *amount = new LTextLabel(
                    signedMoney(row.currency, row.amount),
                    cashText(800, row.amount < 0 ? LPalette::danger : LPalette::ink, 13, true));
                amount->setAlignment(Qt::AlignRight);
                cells << amount;
                return cells;
            },
        .emptyText = QStringLiteral("En este turno no ha entrado ni salido dinero."),
        .onRowTap =
            [this, rows](int index) {
                const CashLedgerRow &row = rows.at(static_cast<std::size_t>(index));
                // Sales, refunds and the opening float carry no movement, and a cancelled one
                // cannot be cancelled twice.
                if (row.movement && !row.movement->isCancelled()) {
                    cancelMovement(*row.movement);
                }
            },
        .rowKeys = keys});
    tableWidget->setObjectName(QStringLiteral("tabla-movimientos"));
    return tableWidget;
}

// Lets plain button handlers start the coroutine. The task is dropped on purpose of the call, and
// the coroutine goes on until the dialog closes.
void CashScreen::openMovement(CashMovementType type, std::optional<qint64> amount)
{
    openMovementAsync(type, amount);
}

QCoro::Task<> CashScreen::openMovementAsync(CashMovementType type, std::optional<qint64> amount)
{
    // A snapshot of the drawer as last loaded. The form works on this copy, so a reload behind the
    // dialog does not change the balances it shows.
    CashMovementFormInput form;
    // In a blind count the form must not reveal the resulting balance, from which the expected
    // cash could be worked out.
    form.showResulting = !_input.settings.blind;
    form.amount = amount;
    form.currency = _logic->selected();
    form.balances = _logic->data().balances;
    form.currencies = _logic->data().currencies;
    form.cashierName = _input.cashierName;
    form.type = type;
    // The card has a fixed size here: a window 700 high gives 652, and the limits are 320 and 720.
    const int height = std::clamp(windowSizeOf(this).height() - 48, 320, 720);
    // 480 wide, or the whole width less a margin on a phone.
    const int width = std::min(480, windowSizeOf(this).width() - 16);
    // Built apart from the co_await: g++ 12 destroys temporaries of a co_await expression twice.
    const LDialogBuilder builder = [this, form, height, width](LRoute &route) {
        auto *card = new CashBox(LPalette::surface, 0, 12);
        card->setFixedSize(width, height);
        // The route may be gone by the time a button is pressed or a recording ends, so the
        // callbacks hold a guarded pointer and test it.
        QPointer<LRoute> routePointer{&route};
        card->column()->setContentsMargins(0, 0, 0, 0);
        card->column()->addWidget(new CashMovementForm(
            form,
            [this, routePointer](CashMovementRequest request) {
                return submitAndClose(std::move(request), routePointer);
            },
            [routePointer] {
                if (routePointer) {
                    routePointer->close();
                }
            }));
        auto *centre = new QWidget;
        auto *layout = new QGridLayout(centre);
        layout->addWidget(card, 0, 0, Qt::AlignCenter);
        return centre;
    };
    QCoro::Task<QVariant> dialog = showLDialogAsync(this, builder);
    co_await std::move(dialog);
}

// Closes the dialog only for a recorded movement; after a refusal or an error the form stays open
// with what was typed. The result is passed on because the form needs it to leave its busy state.
QCoro::Task<bool> CashScreen::submitAndClose(CashMovementRequest request, QPointer<LRoute> route)
{
    const bool recorded = co_await submit(request);
    if (recorded && route) {
        route->close(true);
    }
    co_return recorded;
}

// Asks for permission, makes sure the screen is still there, records and reloads, in that order.
// False means that nothing was reported as recorded.
QCoro::Task<bool> CashScreen::submit(CashMovementRequest request)
{
    QPointer<CashScreen> alive{this};
    const QPointer<QWidget> place{this};
    // Only taking money out asks for permission; a deposit goes straight to the book.
    if (request.type == CashMovementType::withdrawal) {
        // Without a way to ask, a withdrawal is refused and not let through.
        if (!_input.requirePermission) {
            co_return false;
        }
        QCoro::Task<bool> allowed = _input.requirePermission(place, CashierPermission::cashWithdrawal);
        if (!co_await std::move(allowed)) {
            co_return false;
        }
    }
    // The permission may take as long as a person needs, and the screen can be closed meanwhile.
    // From here to the end nothing is awaited, so this one check covers every later use of a
    // member.
    if (!alive) {
        co_return false;
    }
    try {
        // A user error carries its own message and has the first handler; any other standard
        // exception gets the fixed text. Both return false, which keeps the form open.
        _input.book->record(request, _input.shiftId);
    } catch (const UserError &error) {
        showLToast(this, error.userMessage(), LTone::red);
        co_return false;
    } catch (const std::exception &) {
        showLToast(this, QStringLiteral("No se pudo anotar el movimiento; la caja quedó como estaba."),
                   LTone::red);
        co_return false;
    }
    // Brings the new movement into the table, the tiles and the balances before the dialog closes
    // over them.
    reload();
    co_return true;
}

// Takes a copy of the movement, because the row it came from can be replaced while the dialog is
// open.
QCoro::Task<> CashScreen::cancelMovement(CashMovement movement)
{
    QPointer<CashScreen> alive{this};
    const LDialogBuilder builder = [movement](LRoute &route) {
        QPointer<LRoute> routePointer{&route};
        auto *keep = new LSecondaryButton(LSecondaryButtonSpec{.key = QStringLiteral("cancelar-dejar"),
                                                               .label = QStringLiteral("Dejarlo como está"),
                                                               .onPressed = [routePointer] {
                                                                   if (routePointer) {
                                                                       routePointer->close(false);
                                                                   }
                                                               }});
        auto *cancel = new LPrimaryButton(LPrimaryButtonSpec{.key = QStringLiteral("cancelar-confirmar"),
                                                             .label = QStringLiteral("Cancelar movimiento"),
                                                             .onPressed =
                                                                 [routePointer] {
                                                                     if (routePointer) {
                                                                         routePointer->close(true);
                                                                     }
                                                                 },
                                                             .tone = LButtonTone::danger});
        // The effect on the count is the reverse of the movement's: cancelling a withdrawal adds
        // the money back, cancelling a deposit takes it off.
        const bool withdrawal = movement.type == CashMovementType::withdrawal;
        return new LDialog(LDialogSpec{
            .key = QStringLiteral("cancelar-movimiento-dialogo"),
            .title = QStringLiteral("Cancelar el movimiento"),
            .subtitle =
                withdrawal
                    ? QStringLiteral("Se queda anotado como cancelado y el dinero vuelve a contar como "
                                     "efectivo del turno.")
                    : QStringLiteral("Se queda anotado como cancelado y el dinero deja de contar como "
                                     "efectivo del turno."),
            .icon = LIcons::warning(),
            .tone = LTone::red,
            .body = {cashMovementRow(movement)},
            .actions = {keep, cancel},
            .maxWidth = 560});
    };
    QCoro::Task<QVariant> dialog = showLDialogAsync(this, builder);
    const QVariant answer = co_await std::move(dialog);
    // Closing the dialog without an answer gives an empty variant, which reads as false and so
    // leaves the movement alone.
    if (!alive || answer.toBool() != true) {
        co_return;
    }
    const QPointer<QWidget> place{this};
    if (!_input.requirePermission) {
        co_return;
    }
    // The withdrawal permission is asked for whichever type is cancelled, deposits included.
    QCoro::Task<bool> allowed = _input.requirePermission(place, CashierPermission::cashWithdrawal);
    // The screen is tested after the wait, since it may have been closed while the permission was
    // being decided.
    if (!co_await std::move(allowed) || !alive) {
        co_return;
    }
    try {
        _input.book->cancel(movement.id);
    } catch (const UserError &error) {
        showLToast(this, error.userMessage(), LTone::red);
    } catch (const std::exception &) {
        showLToast(this, QStringLiteral("No se pudo cancelar el movimiento; la caja quedó como estaba."),
                   LTone::red);
    }
    // Runs after a failure as well, so the table shows what the stores hold now.
    reload();
}

namespace {

// Keeps the movement book alive as long as the screen that records through it.
class CashScreenHolder final : public QWidget
{
public:
    CashScreenHolder(const CashStores &stores, QWidget *parent)
        : QWidget(parent)
        , book(stores.movements, stores.record)
    {
    }
    CashMovementBook book;
};

// Stands in for the cash screen when there is no shift to record against. The button appears only
// if the caller gave something for it to do.
QWidget *noShiftScreen(std::function<void()> onOpenShift, QWidget *parent)
{
    auto *card = new CashBox(LPalette::surface, LPalette::line, 14);
    card->column()->setContentsMargins(22, 20, 22, 20);
    card->column()->addWidget(
        new LTextLabel(QStringLiteral("Sin turno abierto"), cashText(800, LPalette::ink, 20)));
    card->column()->addWidget(
        new LTextLabel(QStringLiteral("Cada persona abre y cierra su propio turno. Abre un turno "
                                      "para poder meter o sacar dinero de la caja."),
                       cashText(500, LPalette::muted, 13.5)));
    if (onOpenShift) {
        card->column()->addWidget(
            new LPrimaryButton(LPrimaryButtonSpec{.key = QStringLiteral("turno-abrir"),
                                                  .label = QStringLiteral("Abrir turno"),
                                                  .onPressed = std::move(onOpenShift),
                                                  .tone = LButtonTone::charge}));
    }
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->addWidget(card);
    column->addStretch(1);
    auto *module = new SModule(
        SModuleSpec{.header = new SHeader(SHeaderSpec{.title = QStringLiteral("Turno")}), .body = body},
        parent);
    module->setObjectName(QStringLiteral("caja-sin-turno"));
    return module;
}

} // namespace

// Gathers what the screen needs from the stores and ties it to the shift open at this moment. The
// shift's id is fixed here, so another shift needs a newly built screen.
QWidget *buildCashScreen(const CashStores &stores, const CashScreenAccess &access,
                         std::function<void()> onCloseShift, std::optional<QString> registerLabel,
                         std::function<void()> onOpenShift, QWidget *parent)
{
    const std::optional<Shift> shift = stores.shifts.currentOpen();
    if (!shift) {
        return noShiftScreen(std::move(onOpenShift), parent);
    }
    const CurrencySetup setup = stores.currencies.readCurrencies();
    const CashRules rules = stores.settings.readCashRules();
    // With nobody acting this is false, so the stricter view applies.
    const bool administers =
        access.acting
        && (access.acting->role == CashierRole::owner || access.acting->role == CashierRole::admin);
    CashScreenSettings settings;
    // Even when the rules ask for a blind count, an owner or an admin sees the amounts.
    settings.blind = rules.blindCut && !administers;
    for (const Currency &currency : setup.all()) {
        // A currency without a maximum gets no entry, which is different from a maximum of zero.
        if (const auto maximum = rules.limitFor(currency.code).maxInDrawer) {
            settings.limits[currency.code] = *maximum;
        }
    }
    const QString shiftId = shift->id;
    // Looks the rate up on each call instead of fixing it now. The currency store is captured by
    // reference and has to outlive the screen, while the shift's id is a copy.
    settings.rateOf = [&currencyStore = stores.currencies,
                       shiftId](const QString &code) -> std::optional<qint64> {
        if (const auto rate = currencyStore.rateOf(shiftId, code)) {
            return rate->rate;
        }
        return std::nullopt;
    };
    settings.registerLabel = std::move(registerLabel);
    QStringList currencies;
    for (const Currency &currency : setup.all()) {
        currencies << currency.code;
    }
    // Made before the screen, which takes the address of the book inside it. The holder is also
    // what the caller gets back.
    auto *holder = new CashScreenHolder(stores, parent);
    auto *layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    // The values are given by position and must keep this order. The ledger closure copies the
    // stores and the id, and runs again on every reload.
    layout->addWidget(new CashScreen(CashScreenInput{
        shift->openedAt.toDateTime().toLocalTime(),
        [stores, shiftId] { return cashLedgerOf(stores, shiftId); }, settings, std::move(onCloseShift),
        shiftId, shift->cashierName, &holder->book, currencies, access.requirePermission}));
    return holder;
}
