/*
 * Edits the note attached to a ticket, keeping three outcomes apart: a saved text, an empty text
 * that means "remove it", and none for a cancel. The dialog only returns the answer through its
 * route. editCartNote() is the step that applies it to a cart, and it does so only when the
 * cleaned note differs from the one already there.
 */
#include "ui/sale/dialogs/note_dialog.h"

#include "domain/sale/cart.h"
#include "ticket/ticket_note.h"
#include "ui/design/buttons/l_buttons.h"
#include "ui/design/fields/l_money_field.h"
#include "ui/design/fields/l_text_controller.h"
#include "ui/design/overlay/l_dialog.h"
#include "ui/design/overlay/l_dialog_keys.h"
#include "ui/design/overlay/l_overlay.h"
#include "ui/design/tokens/l_icons.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

// The builder refers to the note parameter, which lives in this coroutine's frame until the dialog
// has finished; the dialog takes its own copy. An empty string is a valid result and must not be
// confused with the invalid one left by a cancel.
QCoro::Task<std::optional<QString>> NoteDialog::show(QWidget *context, std::optional<QString> note)
{
    LDialogBuilder builder = [&note](LRoute &route) -> QWidget * {
        auto *dialog = new NoteDialog(note, route);
        return dialog->build();
    };
    QCoro::Task<QVariant> shown = showLDialogAsync(context, std::move(builder));
    const QVariant result = co_await std::move(shown);
    if (!result.isValid()) {
        co_return std::nullopt;
    }
    co_return result.toString();
}

// The original note is kept beside the editable text because build() decides from it whether there
// is something to remove, whatever is typed later.
NoteDialog::NoteDialog(const std::optional<QString> &note, LRoute &route)
    : QObject(&route)
    , _note(note)
    , _route(&route)
    , _text(new LTextController(note.value_or(QString()), this))
{
}

QWidget *NoteDialog::build()
{
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(new LTextField({.fieldKey = QStringLiteral("note-field"),
                                      .controller = _text,
                                      .label = QStringLiteral("¿Qué quieres anotar?"),
                                      .hint = QStringLiteral("Pasa por él a las 6"),
                                      .autofocus = true,
                                      .onSubmitted = [this](const QString &) { save(); },
                                      .maxLength = noteLimit}));
    // The link appears only if the note still holds something after cleaning, so there is no offer
    // to remove a blank one.
    if (normalizeNote(_note)) {
        auto *row = new QHBoxLayout;
        // Closes with an empty string, not with a bare close(): the empty string reports a
        // removal, while no value would be read as a cancel. The text in the field is ignored.
        row->addWidget(new LLinkButton({.key = QStringLiteral("note-remove"),
                                        .label = QStringLiteral("Quitar nota"),
                                        .onPressed = [this] { _route->close(QString()); },
                                        .colour = QColor::fromRgba(LPalette::danger)}));
        row->addStretch(1);
        column->addLayout(row);
    }
    // F10 opened the dialog: pressed again it saves, like F12.
    return new LDialog(
        {.key = QStringLiteral("note-dialog"),
         .title = QStringLiteral("Nota del ticket"),
         .subtitle = QStringLiteral("Se imprime al pie del ticket y queda guardada con la venta."),
         .icon = LIcons::note(),
         .tone = LTone::blue,
         .body = {body},
         .confirmFooter = LDialogConfirmFooter{.confirmKey = QStringLiteral("note-save"),
                                               .confirmLabel = QStringLiteral("Guardar"),
                                               .onConfirm = [this] { save(); },
                                               .cancelKey = QStringLiteral("note-cancel"),
                                               .onCancel = [this] { _route->close(); },
                                               .cancelHint = QStringLiteral("Esc"),
                                               .confirmHint = QStringLiteral("F12"),
                                               .tone = LButtonTone::charge,
                                               .confirmKeys = {Qt::Key_F12, Qt::Key_F10}},
         .footerNote = QStringLiteral("Esc para cancelar · F12 para guardar."),
         .maxWidth = 560});
}

// Runs for Enter, the button, F12 and F10, hence the check that the route is still open. A text
// that cleans down to nothing is sent as an empty string, so saving an emptied field has the same
// effect as the remove link.
void NoteDialog::save()
{
    if (!_route || _route->isClosed()) {
        return;
    }
    _route->close(normalizeNote(_text->text()).value_or(QString()));
}

QCoro::Task<bool> editCartNote(QWidget *context, Cart &cart)
{
    // The context widget may be destroyed while the dialog is open. The cart is a plain reference
    // with no guard of its own, so it is left untouched when the widget has gone.
    QPointer<QWidget> alive{context};
    QCoro::Task<std::optional<QString>> asking = NoteDialog::show(context, cart.note());
    const std::optional<QString> answer = co_await std::move(asking);
    if (!answer || !alive) {
        co_return false;
    }
    // Normalising again turns the dialog's empty answer back into an absent note, the form the
    // cart uses. Without it, saving an empty field on a cart with no note would compare as a
    // change and return true.
    const std::optional<QString> note = normalizeNote(*answer);
    if (note == cart.note()) {
        co_return false;
    }
    cart.setNote(note);
    co_return true;
}
