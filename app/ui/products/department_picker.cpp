/*
 * Offers a select of departments and, when the spec has a creator, one more entry that asks for a
 * new name in a dialog. An ordinary choice goes straight to onChanged, with nullopt for no
 * department. The entry for a new one starts a coroutine instead: the dialog, then the creator,
 * then onChanged with the name the creator returned.
 */
#include "ui/products/department_picker.h"

#include "services/detached_task.h"
#include "ui/design/buttons/l_buttons.h"
#include "ui/design/fields/l_money_field.h"
#include "ui/design/fields/l_select.h"
#include "ui/design/fields/l_text_controller.h"
#include "ui/design/overlay/l_dialog.h"
#include "ui/design/overlay/l_overlay.h"
#include "ui/design/tokens/l_text_label.h"
#include "ui/design/tokens/l_tokens.h"

#include <QPointer>
#include <QVBoxLayout>

DepartmentPicker::DepartmentPicker(DepartmentPickerSpec spec, QWidget *parent)
    : QWidget(parent)
    , _spec(std::move(spec))
{
    // Reads _spec because the parameter was already moved from in the initialiser list.
    setObjectName(_spec.key);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    const QStringList names = namesFor(_spec.current, _spec.departments);
    // With nothing to choose and no way to create, the picker hides itself and builds no select.
    if (names.isEmpty() && !_spec.create) {
        hide();
        return;
    }
    // An invalid QVariant stands for no department; the change handler turns it back into nullopt.
    QList<LSelectOption> options{{QVariant(), QStringLiteral("Sin departamento")}};
    for (const QString &name : names) {
        options.append({name, name});
    }
    if (_spec.create) {
        options.append({newDepartmentValue(), QStringLiteral("+ Nuevo departamento")});
    }
    const QVariant value = _spec.current && !_spec.current->isEmpty() ? QVariant(*_spec.current) : QVariant();
    column->addWidget(new LSelect(
        {.key = _spec.key + QStringLiteral("-select"),
         .value = value,
         .options = options,
         .onChanged =
             [this](const QVariant &chosen) {
                 // Tested before anything is reported, so the marker value does not reach
                 // onChanged as if it were a name.
                 if (chosen.toString() == newDepartmentValue()) {
                     runDetached(createDepartment(), QStringLiteral("nuevo departamento"));
                     return;
                 }
                 if (_spec.onChanged) {
                     _spec.onChanged(chosen.isValid() ? std::optional(chosen.toString()) : std::nullopt);
                 }
             },
         .label = QStringLiteral("Departamento")}));
    if (names.isEmpty()) {
        column->addWidget(
            new LTextLabel(QStringLiteral("Todavía no hay departamentos. Crea el primero aquí mismo."),
                           LTextStyle{.size = 12.5, .colour = QColor::fromRgba(LPalette::muted)}));
    }
}

// Adds the current department even when the list lacks it, so the select has an option for its
// value. Current «Vinos» with «Limpieza» and «Bebidas» gives «Bebidas», «Limpieza», «Vinos».
QStringList DepartmentPicker::namesFor(const std::optional<QString> &current, const QStringList &departments)
{
    QStringList names = departments;
    if (current && !current->isEmpty()) {
        names.append(*current);
    }
    names.removeDuplicates();
    std::sort(names.begin(), names.end());
    return names;
}

// The leading null character keeps the marker apart from a department really called «nuevo».
QString DepartmentPicker::newDepartmentValue()
{
    return QString(QChar(0)) + QStringLiteral("nuevo");
}

QCoro::Task<> DepartmentPicker::createDepartment()
{
    // The picker may be destroyed during either wait, so the guard is tested after each one before
    // _spec is read.
    QPointer<DepartmentPicker> alive(this);
    const std::optional<QString> name = co_await askNewDepartmentName(this);
    if (!alive || !name || !_spec.create) {
        co_return;
    }
    // Copied into the coroutine, so the function being awaited survives even if the picker and its
    // spec go away meanwhile.
    const DepartmentCreator create = _spec.create;
    const std::optional<QString> created = co_await create(*name);
    if (alive && created && _spec.onChanged) {
        _spec.onChanged(created);
    }
}

// Gives the trimmed name, or nullopt when the dialog ends without one. It only asks; creating the
// department is left to the caller.
QCoro::Task<std::optional<QString>> askNewDepartmentName(QWidget *context)
{
    const QVariant answer = co_await showLDialogAsync(context, [](LRoute &route) -> QWidget * {
        // The handlers run after this builder has returned, so they hold the route through a guard
        // that turns null when it is destroyed.
        QPointer<LRoute> target(&route);
        auto *body = new QWidget;
        auto *column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        auto *controller = new LTextController(QString(), body);
        auto *note = new LTextLabel(QStringLiteral("Escribe el nombre del departamento."),
                                    LTextStyle{.size = 12.5, .colour = QColor::fromRgba(LPalette::danger)});
        note->setObjectName(QStringLiteral("new-department-error"));
        note->hide();
        // Shared by the field's submit and the «Crear» button. A name of blanks alone shows the
        // note and leaves the dialog open, while « Bebidas » closes it with «Bebidas».
        const auto accept = [target, controller, note] {
            const QString name = controller->text().trimmed();
            if (name.isEmpty()) {
                note->show();
                return;
            }
            if (target) {
                target->close(name);
            }
        };
        column->addWidget(
            new LTextField({.fieldKey = QStringLiteral("new-department-name"),
                            .controller = controller,
                            .label = QStringLiteral("Nombre"),
                            .hint = QStringLiteral("Por ejemplo: «Bebidas», «Abarrotes», «Limpieza»."),
                            .autofocus = true,
                            .onSubmitted = [accept](const QString &) { accept(); }}));
        column->addWidget(note);
        LDialogSpec spec;
        spec.key = QStringLiteral("new-department");
        spec.title = QStringLiteral("Nuevo departamento");
        spec.tone = LTone::blue;
        spec.maxWidth = 420;
        spec.body = {body};
        spec.confirmFooter = LDialogConfirmFooter{.confirmKey = QStringLiteral("new-department-create"),
                                                  .confirmLabel = QStringLiteral("Crear"),
                                                  .onConfirm = accept,
                                                  .cancelKey = QStringLiteral("new-department-cancel")};
        return new LDialog(spec);
    });
    if (!answer.isValid()) {
        co_return std::nullopt;
    }
    co_return answer.toString();
}
