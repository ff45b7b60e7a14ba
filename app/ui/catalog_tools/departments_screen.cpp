/*
 * Shows the departments with their product counts and margins, and lets the user create, rename,
 * re-margin and remove them. Each action is a detached coroutine that awaits a dialog and then
 * hands its work to one of two runners: run for changes finished in one call, runMove for those
 * that move products in steps. Both end in a rebuild, which draws the whole body again from the
 * service's list, or in fail, which also opens an error dialog. The notice and the running job are
 * the state that rebuild reads besides the list, so they must be set before it is called.
 */
#include "ui/catalog_tools/departments_screen.h"

#include "data/database/failure_message.h"
#include "data/steps/step_runner.h"
#include "domain/base/errors.h"
#include "services/detached_task.h"
#include "ui/catalog_tools/catalog_card.h"
#include "ui/catalog_tools/catalog_tool_scaffold.h"
#include "ui/catalog_tools/departments_logic.h"
#include "ui/design/buttons/l_buttons.h"
#include "ui/design/buttons/l_pill.h"
#include "ui/design/buttons/l_tap.h"
#include "ui/design/fields/l_money_field.h"
#include "ui/design/fields/l_select.h"
#include "ui/design/fields/l_text_controller.h"
#include "ui/design/frames/l_scroll_area.h"
#include "ui/design/overlay/l_dialog.h"
#include "ui/design/overlay/l_dialog_boxes.h"
#include "ui/design/overlay/l_form_dialog.h"
#include "ui/design/overlay/l_overlay.h"
#include "ui/design/tokens/l_icons.h"
#include "ui/design/tokens/l_text_label.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

#include <memory>

namespace {

const QString departmentPlusIcon = QStringLiteral("<path d=\"M12 5v14M5 12h14\"/>");
const QString departmentTrashIcon = QStringLiteral(
    "<path d=\"M4 7h16M10 11v6M14 11v6M6 7l1 12a2 2 0 0 0 2 2h6a2 2 0 0 0 2-2l1-12M9 7V4h6v3\"/>");

// The margin pill, pressed by click, Space or Enter to change the margin.
class MarginPill final : public LTapSurface
{
public:
    MarginPill(const QString &key, const QString &label, LTone tone, std::function<void()> onPressed)
    {
        setObjectName(key);
        setFocusPolicy(Qt::StrongFocus);
        setAction(std::move(onPressed));
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(2, 2, 2, 2);
        layout->addWidget(new LPill(label, tone));
        setToolTip(QStringLiteral("Cambiar la ganancia"));
    }
};

// One form for three uses: a new department shows both fields, a rename only the name, a margin
// change only the margin. The result goes out through a reference to the caller's optional, which
// therefore has to outlive the form; it is written only when the input passes the check.
class NameAndMarginDialog final : public LFormDialog
{
public:
    NameAndMarginDialog(const NameAndMarginAsk &ask, LRoute &route, std::optional<NameAndMargin> &made)
        : LFormDialog(QStringLiteral("department-form"), route)
        , _ask(ask)
        , _name(ask.name)
        , _margin(ask.margin ? QString::number(*ask.margin) : QString())
        , _made(made)
    {
        // Enter in either field does the same as the "Guardar" button.
        const auto submit = [this](const QString &) { accept(); };
        if (ask.nameEditable) {
            column()->addWidget(new LTextField({.fieldKey = QStringLiteral("department-name"),
                                                .controller = bind(_name),
                                                .label = QStringLiteral("Nombre"),
                                                .autofocus = true,
                                                .onSubmitted = submit}));
        }
        if (ask.marginEditable) {
            column()->addWidget(new LTextField(
                {.fieldKey = QStringLiteral("department-margin"),
                 .controller = bind(_margin),
                 .label = QStringLiteral("Ganancia sobre el costo (%)"),
                 .helpText = QStringLiteral("Vacío: usa la general, %1 %").arg(ask.generalMargin),
                 .autofocus = !ask.nameEditable,
                 .onSubmitted = submit,
                 .keyboardType = LKeyboardType::number}));
        }
        // An empty place below the fields, which accept fills with the error and clears on the
        // next try.
        _errorSlot = new QVBoxLayout;
        _errorSlot->setContentsMargins(0, 0, 0, 0);
        column()->addLayout(_errorSlot);
    }

    QWidget *frame()
    {
        return LFormDialog::frame({.key = QStringLiteral("department-dialog"),
                                   .title = _ask.title,
                                   .tone = LTone::blue,
                                   .maxWidth = 440},
                                  {.confirmKey = QStringLiteral("department-save"),
                                   .confirmLabel = QStringLiteral("Guardar"),
                                   .onConfirm = [this] { accept(); },
                                   .cancelKey = QStringLiteral("department-cancel"),
                                   .tone = LButtonTone::blue});
    }

private:
    // Checks the typed values and either shows the error and stays open, or stores the result and
    // closes.
    void accept()
    {
        // A submit that arrives when the form is no longer open must not write the result or close
        // it again.
        if (!open()) {
            return;
        }
        // A field that is not shown still takes part with the text it was given at the start, so a
        // rename returns the old margin along with the new name.
        const NameAndMarginReading reading = readNameAndMargin(_ask.nameEditable, _name, _margin);
        // The slot holds only notes added below, never the field or button whose signal is being
        // handled, so they can be deleted at once. The layout item does not own its widget, so
        // both are deleted.
        while (QLayoutItem *item = _errorSlot->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        if (reading.error) {
            auto *note = new LNote(*reading.error, LTone::red, LIcons::warning());
            note->setObjectName(QStringLiteral("department-error"));
            _errorSlot->addWidget(note);
            return;
        }
        // Set before closing, because askNameAndMargin reads the result once the close resumes it.
        _made = NameAndMargin{reading.name, reading.margin};
        closeWith(true);
    }

    NameAndMarginAsk _ask;
    QString _name;
    QString _margin;
    std::optional<NameAndMargin> &_made;
    QVBoxLayout *_errorSlot = nullptr;
};

// The destination chosen in the delete dialog.
struct RemovalChoice
{
    // Unset until something is picked. An empty text is a real choice, "Sin departamento", and
    // must not be confused with no choice yet.
    std::optional<QString> destination;
};

// Builds the select from the current choice. A pick is stored in the shared choice and then
// announced through onChanged.
QWidget *destinationSelect(const QStringList &destinations, const std::shared_ptr<RemovalChoice> &choice,
                           const std::function<void()> &onChanged)
{
    QList<LSelectOption> options;
    for (const QString &name : destinations) {
        options.append({name, name});
    }
    options.append({QString(), QStringLiteral("Sin departamento")});
    LSelectSpec spec{.key = QStringLiteral("department-move-to"),
                     .options = options,
                     .onChanged =
                         [choice, onChanged](const QVariant &value) {
                             // Stored before onChanged runs, since that call builds a new select
                             // from this value.
                             choice->destination = value.toString();
                             onChanged();
                         },
                     .hint = QStringLiteral("Escoge un departamento")};
    // Before the first pick no value is given, so the empty one of "Sin departamento" does not
    // pass for a choice already made.
    if (choice->destination) {
        spec.value = *choice->destination;
    }
    return new LSelect(std::move(spec));
}

} // namespace

// Returns the checked input, or nothing if the dialog was dismissed. The request is taken by value
// so that it lives in the coroutine while the dialog is open; the builder and the form refer to it
// and to the local result.
QCoro::Task<std::optional<NameAndMargin>> askNameAndMargin(QWidget *context, NameAndMarginAsk ask)
{
    std::optional<NameAndMargin> made;
    LDialogBuilder builder = [&ask, &made](LRoute &route) -> QWidget * {
        auto *form = new NameAndMarginDialog(ask, route, made);
        return form->frame();
    };
    QCoro::Task<QVariant> shown = showLDialogAsync(context, std::move(builder));
    const QVariant closed = co_await std::move(shown);
    // Saving closes with a valid value; an invalid one means the dialog was left without saving.
    co_return closed.isValid() ? made : std::nullopt;
}

// Returns nothing when cancelled, otherwise the destination: a department's name, or an empty text
// for none. An empty text also comes back for a department without products, where no question was
// asked.
QCoro::Task<std::optional<QString>> askDepartmentRemoval(QWidget *context, DepartmentSummary summary,
                                                         QStringList destinations)
{
    // Shared because the select writes it while the confirm button and its enabling check read it,
    // each from its own callback.
    auto choice = std::make_shared<RemovalChoice>();
    const bool hasProducts = summary.productCount > 0;
    LDialogBuilder builder = [&summary, &destinations, choice, hasProducts](LRoute &route) -> QWidget * {
        LDialogSpec spec{
            .key = QStringLiteral("department-delete"),
            .title = QStringLiteral("Eliminar «%1»").arg(summary.name),
            .subtitle = hasProducts ? QStringLiteral("Tiene %1. ¿A dónde se van?")
                                          .arg(departmentProductCount(static_cast<int>(summary.productCount)))
                                    : QStringLiteral("No tiene productos. Se elimina y ya."),
            .tone = LTone::red,
            .maxWidth = 460};
        QWidget *holder = nullptr;
        if (hasProducts) {
            holder = new QWidget;
            auto *holderLayout = new QVBoxLayout(holder);
            holderLayout->setContentsMargins(0, 0, 0, 0);
            spec.body = {holder};
        }
        // The callback holds a guarded pointer, so a press after the route is gone does nothing.
        QPointer<LRoute> place(&route);
        spec.confirmFooter = LDialogConfirmFooter{
            .confirmKey = QStringLiteral("department-delete-confirm"),
            .confirmLabel = QStringLiteral("Eliminar"),
            .onConfirm =
                [place, choice] {
                    if (place) {
                        // With nothing picked, as for a department without products, this closes
                        // with an empty text. That is still a valid value, which tells a confirmed
                        // removal from a cancelled one below.
                        place->close(choice->destination.value_or(QString()));
                    }
                },
            .cancelKey = QStringLiteral("department-delete-cancel"),
            .tone = LButtonTone::danger,
            .canConfirm = [choice, hasProducts] { return !hasProducts || choice->destination.has_value(); }};
        auto *dialog = new LDialog(std::move(spec));
        // Only a department with products gets the select. Its holder stays in place while the
        // select inside it is replaced.
        if (hasProducts) {
            const QPointer<LDialog> shown(dialog);
            const QPointer<QWidget> box(holder);
            // The select shows the value it is given: a pick builds it again with the new one.
            auto refill = std::make_shared<std::function<void()>>();
            // The function has to call itself from the select's callback. Capturing its own shared
            // pointer would form a cycle that is never freed, so it keeps a weak one.
            const std::weak_ptr<std::function<void()>> again = refill;
            *refill = [shown, box, choice, destinations, again] {
                // Either widget may already be gone when a late pick calls this.
                if (!box || !shown) {
                    return;
                }
                QLayout *layout = box->layout();
                while (QLayoutItem *item = layout->takeAt(0)) {
                    // A pick runs inside the old select's own callback, so the select is deleted
                    // later; deleting it here would destroy it while its code is still running.
                    item->widget()->deleteLater();
                    delete item;
                }
                layout->addWidget(destinationSelect(destinations, choice, [again] {
                    if (const auto next = again.lock()) {
                        (*next)();
                    }
                }));
                // The first pick turns canConfirm from false to true, so the footer has to be
                // brought up to date.
                shown->refreshFooter();
            };
            (*refill)();
            // The builder's copy keeps the refill alive for as long as the dialog lives.
            QObject::connect(dialog, &QObject::destroyed, [refill] { static_cast<void>(refill); });
        }
        return dialog;
    };
    QCoro::Task<QVariant> shown = showLDialogAsync(context, std::move(builder));
    const QVariant closed = co_await std::move(shown);
    // Only an invalid value counts as cancelled; an empty text goes through to the caller.
    if (!closed.isValid()) {
        co_return std::nullopt;
    }
    co_return closed.toString();
}

// Builds the fixed frame once; everything below the header is left to rebuild.
DepartmentsScreen::DepartmentsScreen(DepartmentsScreenInputs inputs, QWidget *parent)
    : QWidget(parent)
    , _inputs(std::move(inputs))
    , _body(new QVBoxLayout)
{
    setObjectName(QStringLiteral("departments-screen"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *body = new QWidget;
    body->setLayout(_body);
    _body->setContentsMargins(0, 0, 0, 0);
    _body->setSpacing(12);
    layout->addWidget(new CatalogToolScaffold(
        {.title = QStringLiteral("Departamentos"),
         .subtitle = departmentsSubtitle(0),
         .body = body,
         .primary = new LPrimaryButton({.key = QStringLiteral("department-new"),
                                        .label = QStringLiteral("Nuevo departamento"),
                                        .onPressed = [this] { startCreate(); },
                                        .icon = LIconRef{.markup = departmentPlusIcon},
                                        .compact = true}),
         .onBack = _inputs.onClose}));
    // Comes last because it looks up the subtitle label that the scaffold has just created,
    // replacing the initial count of 0.
    rebuild();
}

// Empties the body and draws it again from a fresh list: progress while a move runs, then the last
// notice, then the rows or the hint for an empty list.
void DepartmentsScreen::rebuild()
{
    while (QLayoutItem *item = _body->takeAt(0)) {
        // The stretch added for an empty list is an item without a widget.
        if (QWidget *widget = item->widget()) {
            // Deletion waits for the event loop, so the old widgets are hidden now to keep them
            // from showing along with the new ones.
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    // The label was among the widgets just discarded; the progress handler tests this pointer
    // before writing to it.
    _progress = nullptr;
    // Read again on each rebuild, so the counts and names are those of the service and not of an
    // earlier drawing.
    const std::vector<DepartmentSummary> list = _inputs.service.list();
    if (auto *subtitle = findChild<LTextLabel *>(QStringLiteral("catalog-tool-subtitle"))) {
        subtitle->setText(departmentsSubtitle(static_cast<int>(list.size())));
    }
    if (_moving) {
        _progress = new LTextLabel(departmentMoveProgress(_moving->done(), _moving->total()),
                                   {.size = 14, .weight = 600, .colour = QColor::fromRgba(LPalette::accent)});
        _progress->setObjectName(QStringLiteral("department-progress"));
        _body->addWidget(_progress);
    }
    if (_notice) {
        auto *note = new LNote(*_notice, LTone::green, LIcons::check());
        note->setObjectName(QStringLiteral("department-notice"));
        _body->addWidget(note);
    }
    if (list.empty()) {
        auto *empty = new LTextLabel(
            QStringLiteral("Todavía no hay departamentos. Crea el primero: «Bebidas», «Abarrotes»…"),
            {.size = 14, .colour = QColor::fromRgba(LPalette::muted)});
        empty->setObjectName(QStringLiteral("department-empty"));
        empty->setMaxLines(0);
        empty->setAlignment(Qt::AlignHCenter);
        _body->addWidget(empty);
        // Takes the remaining height so that the hint stays at the top.
        _body->addStretch(1);
        return;
    }
    _body->addWidget(listBody(list), 1);
}

// Stacks the rows with a line between neighbours, so three departments get two lines, and puts
// them in a scroll area inside a card.
QWidget *DepartmentsScreen::listBody(const std::vector<DepartmentSummary> &list)
{
    auto *rows = new QWidget;
    auto *column = new QVBoxLayout(rows);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (std::size_t index = 0; index < list.size(); ++index) {
        if (index > 0) {
            auto *divider = new QWidget;
            divider->setFixedHeight(1);
            // A plain widget does not paint its palette's window colour unless this is on; without
            // it the line would be invisible.
            divider->setAutoFillBackground(true);
            QPalette palette = divider->palette();
            palette.setColor(QPalette::Window, QColor::fromRgba(LPalette::line));
            divider->setPalette(palette);
            column->addWidget(divider);
        }
        column->addWidget(row(list[index], static_cast<int>(index)));
    }
    // Keeps a short list at the top instead of stretching its rows over the height.
    column->addStretch(1);
    auto *scroll = new LScrollArea;
    scroll->setObjectName(QStringLiteral("department-list"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(rows);
    scroll->viewport()->setAutoFillBackground(false);
    // Has to follow setWidget, which turns the background filling of its widget on.
    rows->setAutoFillBackground(false);
    return new CatalogCard(scroll);
}

// Builds one row. The index serves only to name the widgets and changes with the position in the
// list, so the callbacks carry the department itself.
QWidget *DepartmentsScreen::row(const DepartmentSummary &summary, int index)
{
    auto *line = new QWidget;
    line->setObjectName(QStringLiteral("department-row-%1").arg(index));
    auto *layout = new QHBoxLayout(line);
    layout->setContentsMargins(4, 10, 4, 10);
    layout->setSpacing(10);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *name = new LTextLabel(summary.name, {.size = 15, .weight = 700});
    name->setObjectName(QStringLiteral("department-name-%1").arg(index));
    texts->addWidget(name);
    auto *count = new LTextLabel(departmentProductCount(static_cast<int>(summary.productCount)),
                                 {.size = 13, .colour = QColor::fromRgba(LPalette::muted)});
    count->setObjectName(QStringLiteral("department-count-%1").arg(index));
    texts->addWidget(count);
    layout->addLayout(texts, 1);
    // The pill's text and its colour both depend on whether the department has its own margin:
    // green if so, neutral for the general one.
    layout->addWidget(new MarginPill(QStringLiteral("department-margin-%1").arg(index),
                                     departmentMarginPill(summary, _inputs.generalMargin),
                                     summary.marginPercent ? LTone::green : LTone::neutral,
                                     [this, summary] { startMargin(summary); }));
    // The callbacks keep a copy of the summary, so they act on what the row showed and do not
    // depend on the list it was built from.
    layout->addWidget(new LIconButton({.key = QStringLiteral("department-rename-%1").arg(index),
                                       .icon = LIconRef{.markup = LIcons::pencil()},
                                       .onPressed = [this, summary] { startRename(summary); },
                                       .tooltip = QStringLiteral("Renombrar"),
                                       .size = 36}));
    layout->addWidget(new LIconButton({.key = QStringLiteral("department-delete-%1").arg(index),
                                       .icon = LIconRef{.markup = departmentTrashIcon},
                                       .onPressed = [this, summary] { startRemove(summary); },
                                       .tooltip = QStringLiteral("Eliminar"),
                                       .colour = QColor::fromRgba(LPalette::danger),
                                       .size = 36}));
    return line;
}

void DepartmentsScreen::startCreate()
{
    runDetached(create(), QStringLiteral("departamento nuevo"));
}

void DepartmentsScreen::startRename(const DepartmentSummary &summary)
{
    runDetached(rename(summary), QStringLiteral("renombrar departamento"));
}

void DepartmentsScreen::startMargin(const DepartmentSummary &summary)
{
    runDetached(margin(summary), QStringLiteral("ganancia del departamento"));
}

// The destinations come from the list as it is at the press, not as it was when the row was drawn.
void DepartmentsScreen::startRemove(const DepartmentSummary &summary)
{
    runDetached(remove(summary, departmentDestinations(_inputs.service.list(), summary.name)),
                QStringLiteral("eliminar departamento"));
}

// Asks for the name and margin, then creates the department. The screen can be destroyed while the
// dialog is open, so it is watched by a guarded pointer.
QCoro::Task<> DepartmentsScreen::create()
{
    const QPointer<DepartmentsScreen> self(this);
    QCoro::Task<std::optional<NameAndMargin>> asking = askNameAndMargin(
        this, {.title = QStringLiteral("Nuevo departamento"), .generalMargin = _inputs.generalMargin});
    const std::optional<NameAndMargin> typed = co_await std::move(asking);
    // Checked right after the wait and before any member is used.
    if (!typed || !self) {
        co_return;
    }
    run([this, typed] {
        _inputs.service.create(typed->name, typed->margin);
        return departmentCreatedNotice(typed->name);
    });
}

// Takes the summary by value: a rebuild can discard the row and its callback while the dialog is
// open, and a reference into them would dangle.
QCoro::Task<> DepartmentsScreen::rename(DepartmentSummary summary)
{
    const QPointer<DepartmentsScreen> self(this);
    QCoro::Task<std::optional<NameAndMargin>> asking =
        askNameAndMargin(this, {.title = QStringLiteral("Renombrar «%1»").arg(summary.name),
                                .generalMargin = _inputs.generalMargin,
                                .name = summary.name,
                                .margin = summary.marginPercent,
                                .marginEditable = false});
    const std::optional<NameAndMargin> typed = co_await std::move(asking);
    // Saving the same name, or the same with blanks around it, ends here with no work and no
    // notice; "bebidas" for "Bebidas" goes on.
    if (!typed || !self || !isRename(summary.name, typed->name)) {
        co_return;
    }
    // The start is passed as a function so that an exception it throws is caught by runMove and
    // shown to the user.
    runMove(
        [this, summary, typed] { return _inputs.service.startRename(summary.name, typed->name); },
        [summary, typed](int moved) { return departmentRenamedNotice(summary.name, typed->name, moved); });
}

// Changes only the margin, with the name field left out. An emptied field arrives as no margin,
// and the notice then says that the general one is used.
QCoro::Task<> DepartmentsScreen::margin(DepartmentSummary summary)
{
    const QPointer<DepartmentsScreen> self(this);
    QCoro::Task<std::optional<NameAndMargin>> asking =
        askNameAndMargin(this, {.title = QStringLiteral("Ganancia de «%1»").arg(summary.name),
                                .generalMargin = _inputs.generalMargin,
                                .name = summary.name,
                                .margin = summary.marginPercent,
                                .nameEditable = false});
    const std::optional<NameAndMargin> typed = co_await std::move(asking);
    if (!typed || !self) {
        co_return;
    }
    run([this, summary, typed] {
        _inputs.service.setMargin(summary.name, typed->margin);
        return departmentMarginNotice(summary.name, typed->margin, _inputs.generalMargin);
    });
}

// Asks for the destination where there are products, then removes the department as a stepped
// move.
QCoro::Task<> DepartmentsScreen::remove(DepartmentSummary summary, QStringList destinations)
{
    const QPointer<DepartmentsScreen> self(this);
    QCoro::Task<std::optional<QString>> asking = askDepartmentRemoval(this, summary, destinations);
    const std::optional<QString> destination = co_await std::move(asking);
    if (!destination || !self) {
        co_return;
    }
    // A department whose row showed no products is removed without a destination: products that
    // reached it since are refused rather than moved somewhere unasked.
    const std::optional<QString> moveTo = summary.productCount > 0 ? destination : std::nullopt;
    runMove([this, summary, moveTo] { return _inputs.service.startRemove(summary.name, moveTo); },
            [summary, moveTo](int moved) {
                return departmentRemovedNotice(summary.name, moved, moveTo.value_or(QString()).trimmed());
            });
}

// Runs a change that completes in one call. The action returns its notice, which is kept only if
// nothing was thrown, and the list is drawn again either way.
void DepartmentsScreen::run(const std::function<QString()> &action)
{
    QString message;
    try {
        message = action();
    } catch (const std::exception &error) {
        fail(failureMessageOf(error));
        return;
    }
    _notice = message;
    rebuild();
}

// Starts a change that moves products in steps and follows its job. An exception while starting
// goes to fail at once; a failure during the steps is reported when the job ends.
void DepartmentsScreen::runMove(const std::function<DepartmentMove()> &start,
                                std::function<QString(int moved)> message)
{
    DepartmentMove move;
    try {
        move = start();
    } catch (const std::exception &error) {
        fail(failureMessageOf(error));
        return;
    }
    // Set before the work is moved into the runner below.
    move.work.batch = _inputs.batch;
    // The counter is shared with the move, so the final handler can read how many products were
    // moved after the work itself has been handed over.
    const std::shared_ptr<int> moved = move.moved;
    // Copied out now, since the work is moved from on the next line.
    const int total = move.work.total;
    _moving = _inputs.steps.start(std::move(move.work));
    connect(_moving, &StepJob::progressed, this, [this](int done, int all) {
        // Between rebuilds there may be no progress label to write to.
        if (_progress) {
            _progress->setText(departmentMoveProgress(done, all));
        }
    });
    connect(_moving, &StepJob::ended, this,
            [this, job = _moving, moved, total, message = std::move(message)] {
                // The failure is read from the job captured at the start, before the member is
                // cleared.
                const QString failure = job ? job->failure() : QString();
                // Cleared before fail or rebuild, which would otherwise draw the progress line for
                // a job that has ended.
                _moving = nullptr;
                if (!failure.isEmpty()) {
                    // Products moved before the failure stay moved: after 120 of 2000 the text
                    // gives both numbers, then the error.
                    fail(departmentMoveFailure(*moved, total, failure));
                    return;
                }
                _notice = message(*moved);
                rebuild();
            });
    // Draws the progress line for the job just started; the handlers above only update or remove
    // it.
    rebuild();
}

// Drops the last notice, so that an old success does not stand behind the error, and redraws the
// list because a stopped move may have changed the counts.
void DepartmentsScreen::fail(const QString &message)
{
    _notice.reset();
    rebuild();
    // The message is captured by value because it must not depend on the caller's string still
    // being there when the dialog is built.
    showLDialog(this, [message](LRoute &route) -> QWidget * {
        const QPointer<LRoute> place(&route);
        auto *text = new LTextLabel(message, {.size = 14});
        text->setObjectName(QStringLiteral("department-failure-text"));
        text->setMaxLines(0);
        return new LDialog({.key = QStringLiteral("department-failure"),
                            .title = QStringLiteral("No se pudo"),
                            .tone = LTone::red,
                            .body = {text},
                            .actions = {new LPrimaryButton({.key = QStringLiteral("department-failure-ok"),
                                                            .label = QStringLiteral("Entendido"),
                                                            .onPressed =
                                                                [place] {
                                                                    if (place) {
                                                                        place->close();
                                                                    }
                                                                },
                                                            .autofocus = true})},
                            .maxWidth = 560});
    });
}
