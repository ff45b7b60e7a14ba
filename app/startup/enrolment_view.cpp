/*
 * Shows the first-run choice between working alone and connecting to a server, and hands the
 * result to one of two callbacks. The _server flag holds the choice: choose() changes it and
 * brings the option cards and the form's visibility in line, and confirm() reads it to pick the
 * callback. With a server, confirm() collects the fields by object name and passes them to
 * credentialsFromServerForm, whose error text goes to the message label and keeps the user on the
 * screen. The Continuar button and the Enter key both end in confirm().
 */
#include "startup/enrolment_view.h"

#include "startup/enrolment_form.h"
#include "ui/design/frames/l_boot.h"
#include "ui/design/tokens/l_icons.h"
#include "ui/design/tokens/l_text_label.h"
#include "ui/theme/app_theme.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

// Builds the whole description of one card. The constructor and choose() both use it, so a card
// redrawn after a tap differs from the first one in its selected mark alone.
LBootOptionSpec optionSpec(bool server, bool selected, std::function<void()> onTap)
{
    LBootOptionSpec spec;
    spec.key = server ? QStringLiteral("conectar-servidor") : QStringLiteral("trabajar-sin-servidor");
    spec.title = server ? QStringLiteral("Conectar a un servidor") : QStringLiteral("Trabajar sin servidor");
    spec.subtitle = server ? QStringLiteral("Con la dirección, los datos y el token de esta caja.")
                           : QStringLiteral("La caja funciona sola, sin conexión.");
    // The till alone, or the till tied to a server.
    spec.icon = server ? LIcons::cloud() : DesignIcons::cart();
    spec.selected = selected;
    spec.onTap = std::move(onTap);
    spec.subtitleLines = 2;
    return spec;
}

} // namespace

EnrolmentView::EnrolmentView(Actions actions, std::optional<QString> bootVersion, QWidget *parent)
    : QWidget(parent)
    , _actions(std::move(actions))
{
    setObjectName(QStringLiteral("enrolamiento"));
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    column->addWidget(
        new LBootHeading(std::nullopt, QStringLiteral("Prepara esta caja"),
                         QStringLiteral("Elige cómo va a trabajar esta caja. Podrás conectarla a "
                                        "un servidor más adelante.")));
    // These marks, the initial false of _server and the hidden form below describe the same
    // starting choice and must change together.
    _withoutOption = new LBootOption(optionSpec(false, true, [this] { choose(false); }));
    _serverOption = new LBootOption(optionSpec(true, false, [this] { choose(true); }));
    column->addWidget(_withoutOption);
    column->addWidget(_serverOption);

    _serverForm = new QWidget;
    auto *form = new QVBoxLayout(_serverForm);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(8);
    addField(_serverForm, QStringLiteral("servidor-direccion"), QStringLiteral("Dirección del servidor"));
    // The echo mode masks the token on the screen only; text() still returns what was typed.
    addField(_serverForm, QStringLiteral("servidor-token"), QStringLiteral("Token de la caja"))
        ->setEchoMode(QLineEdit::Password);
    addField(_serverForm, QStringLiteral("servidor-organizacion"), QStringLiteral("Id de la organización"));
    addField(_serverForm, QStringLiteral("servidor-sucursal"), QStringLiteral("Id de la sucursal"));
    addField(_serverForm, QStringLiteral("servidor-caja"), QStringLiteral("Id de la caja"));
    addField(_serverForm, QStringLiteral("servidor-usuario"), QStringLiteral("Id del usuario"));
    addField(_serverForm, QStringLiteral("servidor-prefijo"), QStringLiteral("Prefijo de tickets"));
    addField(_serverForm, QStringLiteral("nombre-negocio"), QStringLiteral("Nombre del negocio"));
    addField(_serverForm, QStringLiteral("nombre-sucursal"), QStringLiteral("Nombre de la sucursal"));
    addField(_serverForm, QStringLiteral("nombre-caja"), QStringLiteral("Nombre de la caja"));
    _serverForm->setStyleSheet(AppTheme::fieldStyleSheet());
    _serverForm->setVisible(false);
    column->addWidget(_serverForm);

    _message = new LTextLabel(
        QString(), LTextStyle{.size = 13, .weight = 600, .colour = QColor::fromRgba(LPalette::danger)});
    _message->setObjectName(QStringLiteral("enrolamiento-aviso"));
    _message->setMaxLines(0);
    column->addWidget(_message);

    LBootButtonSpec next;
    next.key = QStringLiteral("enrolamiento-continuar");
    next.label = QStringLiteral("Continuar");
    next.tone = LBootButtonTone::primary;
    next.height = 48;
    next.onPressed = [this] { confirm(); };
    column->addWidget(new LBootButton(next));

    LBootFrameSpec frame;
    frame.content = content;
    frame.phoneTitle = QStringLiteral("Prepara esta caja");
    frame.bootVersionText = std::move(bootVersion);
    frame.contentWidth = 520;
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new LBootFrame(frame));
}

// A fresh register opens on this screen: the marked way of working holds the keys, so that Enter
// already continues with it, as it does from the fields of the server form.
void EnrolmentView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    QWidget *focus = QApplication::focusWidget();
    // Focus already on a field or card inside the view stays there. Otherwise it goes to the card
    // that _server marks, so a later show follows the choice made since.
    if (focus == nullptr || !isAncestorOf(focus)) {
        (_server ? _serverOption : _withoutOption)->setFocus(Qt::OtherFocusReason);
    }
}

// Keys that a focused child leaves unhandled reach this parent, which is how Enter in a text field
// gets here. Key_Return is the main key and Key_Enter the one on the keypad.
void EnrolmentView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        confirm();
        return;
    }
    QWidget::keyPressEvent(event);
}

// The form must already have its layout, since the field is appended to it; the order of the calls
// is the order on the screen. The key becomes the object name by which confirm() finds the field
// again.
QLineEdit *EnrolmentView::addField(QWidget *form, const QString &key, const QString &placeholder)
{
    auto *field = new QLineEdit(form);
    field->setObjectName(key);
    field->setPlaceholderText(placeholder);
    form->layout()->addWidget(field);
    // The message speaks of the form as it was when Continuar was pressed: typing again answers it.
    connect(field, &QLineEdit::textEdited, this, [this] { _message->setText(QString()); });
    return field;
}

// The fields are hidden, not cleared: going to the other option and back keeps what was typed. The
// message is emptied because it spoke of the earlier choice.
void EnrolmentView::choose(bool server)
{
    _server = server;
    // Each spec replaces the card's former one, so the tap callback has to be given again along
    // with the mark. For choose(true) the first card gets selected false and the second true.
    _withoutOption->setSpec(optionSpec(false, !server, [this] { choose(false); }));
    _serverOption->setSpec(optionSpec(true, server, [this] { choose(true); }));
    _serverForm->setVisible(server);
    _message->setText(QString());
}

void EnrolmentView::confirm()
{
    if (!_server) {
        _actions.withoutServer();
        return;
    }
    // Each key must match an object name set in the constructor: findChild gives null for any
    // other, and the result is used directly.
    const auto text = [this](const char *key) {
        return findChild<QLineEdit *>(QString::fromLatin1(key))->text();
    };
    // The values are matched to the struct's fields by position. All are strings, so a swapped
    // pair would still compile and put, say, the branch id in the register's place.
    const ServerEnrolmentForm form{text("servidor-direccion"),    text("servidor-token"),
                                   text("servidor-organizacion"), text("servidor-sucursal"),
                                   text("servidor-caja"),         text("servidor-usuario"),
                                   text("servidor-prefijo"),      text("nombre-negocio"),
                                   text("nombre-sucursal"),       text("nombre-caja")};
    const auto result = credentialsFromServerForm(form);
    if (const QString *problem = std::get_if<QString>(&result)) {
        _message->setText(*problem);
        return;
    }
    // The reference passed on points into the local result, so it is valid only until confirm()
    // returns; a receiver that needs the credentials longer must copy them.
    _actions.withServer(std::get<StoredCredentials>(result));
}
