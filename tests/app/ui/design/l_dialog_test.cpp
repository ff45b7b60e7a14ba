/*
 * Drives dialogs through real mouse and key events in a test window and checks what comes back:
 * the close result, the focused control, or the geometry of the card and its parts. Most tests
 * open a dialog with showLDialog or showLConfirm, call settle so that layout and queued work are
 * done, act on the returned route, and settle again before checking. The later tests turn to
 * keyboard focus, using RedrawnPage, whose controls are replaced on every edit, to check that
 * typing and Tab stay inside the page or dialog. Window sizes sit on both sides of a layout
 * threshold, such as 599 and 600.
 */
#include "ui/design/overlay/l_dialog.h"

#include "design_fixture.h"
#include "ui/design/buttons/l_buttons.h"
#include "ui/design/fields/l_money_field.h"
#include "ui/design/fields/l_text_controller.h"
#include "ui/design/overlay/l_dialog_boxes.h"
#include "ui/design/overlay/l_focus_hold.h"
#include "ui/design/tokens/l_text_label.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

namespace {

// A dialog whose title names it, with an optional note and actions.
LDialogBuilder titled(const QString &key, QList<QWidget *> (*actions)() = nullptr,
                      const std::optional<QString> &note = std::nullopt)
{
    // The captures are copies because the builder is called after titled has returned. The actions
    // come as a function, not as a list, so the widgets are made when a dialog is built and two
    // dialogs never share a button.
    return [key, actions, note](LRoute &) -> QWidget * {
        LDialogSpec spec;
        spec.key = key;
        spec.title = key;
        spec.footerNote = note;
        if (actions != nullptr) {
            spec.actions = actions();
        }
        return new LDialog(spec);
    };
}

// Makes a new pair of buttons on each call. Their keys serve as object names, which is how the
// focus tests recognise them in the Tab order.
QList<QWidget *> twoActions()
{
    return {new LSecondaryButton({.key = "cancelar", .label = "Cancelar", .onPressed = [] {}}),
            new LPrimaryButton({.key = "aplicar", .label = "Aplicar", .onPressed = [] {}})};
}

// Sends Escape where a keyboard would, to the focused widget, and falls back on the window when
// nothing has the focus.
void pressEscape(QWidget *window)
{
    QWidget *target = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : window;
    QTest::keyClick(target, Qt::Key_Escape);
}

} // namespace

using LDialogs = DesignFixture;

TEST_F(LDialogs, escapeClosesOnlyTheTopDialog)
{
    // Escape must work the same for both kinds of barrier: the flag governs taps outside the card,
    // not the key.
    for (const bool dismissible : {true, false}) {
        SCOPED_TRACE(dismissible ? "barrier dismissible" : "barrier kept");
        QWidget *window = makeWindow({800, 700});
        QStringList closed;
        // The callbacks write into one list, so the final comparison proves the order of closing
        // as well as the number of closings.
        showLDialog(
            window, titled("abajo"), [&](const QVariant &) { closed << "abajo"; }, dismissible);
        showLDialog(
            window, titled("arriba"), [&](const QVariant &) { closed << "arriba"; }, dismissible);
        settle();
        // The first press may take away the upper dialog and nothing else. Settling before the
        // second press lets the focus move to the dialog below, so that pressEscape finds its
        // target there.
        pressEscape(window);
        settle();
        EXPECT_EQ(closed, QStringList{"arriba"});
        EXPECT_EQ(_overlay->routes().size(), 1);
        pressEscape(window);
        settle();
        // The list would hold a name twice if a callback ran again, so this also shows that each
        // dialog reported its closing once.
        EXPECT_EQ(closed, (QStringList{"arriba", "abajo"}));
        EXPECT_TRUE(_overlay->routes().isEmpty());
    }
}

TEST_F(LDialogs, aKeptBarrierIgnoresTapsButAnOpenOneCloses)
{
    QWidget *window = makeWindow({800, 700});
    int kept = 0;
    int open = 0;
    LRoute *keptRoute = showLDialog(
        window, titled("firme"), [&](const QVariant &) { ++kept; }, false);
    settle();
    // The route covers the window and the card stands away from its corner, so a click at (5, 5)
    // lands on the barrier.
    QTest::mouseClick(keptRoute, Qt::LeftButton, {}, QPoint(5, 5));
    settle();
    EXPECT_EQ(kept, 0);
    // This dialog opens over the kept one, which is still standing. The last check on kept
    // therefore also shows that a tap on the upper barrier does not pass through to the lower
    // dialog.
    LRoute *openRoute = showLDialog(
        window, titled("suelto"), [&](const QVariant &) { ++open; }, true);
    settle();
    EXPECT_EQ(openRoute->barrierColour().rgba(), withOpacity(LPalette::ink, 0.42).rgba());
    // A tap on the card itself is not a tap on the barrier.
    auto *card = openRoute->findChild<QWidget *>(QStringLiteral("dialog-card"));
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(20, 20));
    settle();
    EXPECT_EQ(open, 0);
    QTest::mouseClick(openRoute, Qt::LeftButton, {}, QPoint(5, 5));
    settle();
    EXPECT_EQ(open, 1);
    EXPECT_EQ(kept, 0);
}

TEST_F(LDialogs, aConfirmationIsTrueOnlyForItsConfirmButton)
{
    // One way of answering the question and the answer it must give. Each row gets its own window
    // and dialog, since any of these acts closes the dialog.
    struct Row
    {
        const char *name;
        std::function<void(QWidget *window, LRoute *route)> act;
        bool expected;
    };
    // Returns an action that looks the button up when it runs, because the route does not exist
    // yet while the table is being filled.
    const auto clickKey = [](const char *key) {
        return [key](QWidget *, LRoute *route) {
            QTest::mouseClick(route->findChild<QWidget *>(QString::fromLatin1(key)), Qt::LeftButton);
        };
    };
    const Row rows[] = {
        {"confirm", clickKey("borrar-si"), true},
        {"cancel", clickKey("borrar-no"), false},
        {"close button", clickKey("dialog-close"), false},
        {"escape", [](QWidget *window, LRoute *) { pressEscape(window); }, false},
        {"barrier",
         [](QWidget *, LRoute *route) { QTest::mouseClick(route, Qt::LeftButton, {}, QPoint(3, 3)); }, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        QWidget *window = makeWindow({900, 700});
        // Starts empty so that a callback that never ran can be told from an answer of no; a plain
        // bool could not show the difference.
        std::optional<bool> answer;
        LRoute *route = showLConfirm(window,
                                     {.title = "¿Borrar el producto?",
                                      .message = "No se puede deshacer.",
                                      .confirmLabel = "Borrar",
                                      .cancelKey = "borrar-no",
                                      .confirmKey = "borrar-si",
                                      .key = "confirmar-borrar"},
                                     [&](bool yes) { answer = yes; });
        settle();
        auto *dialog = route->findChild<LDialog *>(QStringLiteral("confirmar-borrar"));
        ASSERT_NE(dialog, nullptr);
        // The spec above names neither width, tone nor cancel label, so these three checks pin
        // what a confirmation uses when the caller leaves them out.
        EXPECT_EQ(dialog->spec().maxWidth, 480);
        EXPECT_EQ(dialog->spec().tone, LTone::amber);
        EXPECT_EQ(route->findChild<LSecondaryButton *>("borrar-no")->text(), QStringLiteral("Cancelar"));
        row.act(window, route);
        settle();
        // Stops here when no answer came, as reading the empty optional on the next line would be
        // undefined.
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(*answer, row.expected);
    }
}

// A question with nothing under its heading shows its title and message whole, one under the other,
// whatever the window: the message is what a person reads before answering, and the empty body
// under them took the room and cut both in half.
TEST_F(LDialogs, aQuestionShowsItsTitleAndWholeMessageOneUnderTheOther)
{
    // A short message and a long one, the second more likely to wrap. They also differ in which
    // keys they give and in tone, so the layout is checked with and without those settings.
    const struct
    {
        LConfirmSpec input;
    } rows[] = {
        {{.title = "Cambiar de cajero",
          .message = "Regresa al inicio sin cerrar el turno.",
          .confirmLabel = "Cambiar de cajero",
          .key = "cambiar-cajero"}},
        {{.title = "¿Dar de baja a Luis Pérez?",
          .message = "Ya no podrá entrar a la caja. Sus ventas de antes se quedan con su nombre.",
          .confirmLabel = "Dar de baja",
          .confirmKey = "confirmar",
          .tone = LTone::red}},
    };
    for (const auto &row : rows) {
        for (const QSize size : {QSize(800, 600), QSize(1280, 800)}) {
            SCOPED_TRACE(row.input.title.toStdString() + " at " + std::to_string(size.width()));
            QWidget *window = makeWindow(size);
            LRoute *route = showLConfirm(window, row.input, [](bool) {});
            settle();
            auto *title = route->findChild<LTextLabel *>(QStringLiteral("dialog-title"));
            auto *message = route->findChild<LTextLabel *>(QStringLiteral("dialog-subtitle"));
            ASSERT_NE(title, nullptr);
            ASSERT_NE(message, nullptr);
            for (LTextLabel *text : {title, message}) {
                // heightForWidth gives the height the wrapped text needs at the width the label
                // was given. A label needing 44 pixels but laid out at 22 would fail here even
                // though nothing covers it.
                EXPECT_GE(text->height(), text->heightForWidth(text->width()))
                    << text->objectName().toStdString() << " is cut";
                // The label may have its full height and still be cut off by a parent's edge. The
                // visible region then shrinks, and its bounding rectangle no longer equals the
                // label's own.
                EXPECT_EQ(text->visibleRegion().boundingRect(), text->rect())
                    << text->objectName().toStdString() << " is clipped";
            }
            // Both points are mapped to the window because positions in different parents cannot
            // be compared directly. The title's lower edge must not pass the message's upper edge;
            // touching is allowed.
            EXPECT_LE(title->mapTo(window, QPoint(0, title->height())).y(),
                      message->mapTo(window, QPoint()).y())
                << "the title stands over the message";
            route->close();
            settle();
        }
    }
}

TEST_F(LDialogs, anAwaitedDialogReturnsTheResultItWasClosedWith)
{
    QWidget *window = makeWindow({800, 700});
    // Filled in by the builder, and cleared by Qt if the route is deleted, so it can be tested at
    // any time.
    QPointer<LRoute> opened;
    QCoro::Task<QVariant> task = showLDialogAsync(window, [&](LRoute &route) -> QWidget * {
        opened = &route;
        return new LDialog({.title = "Cantidad"});
    });
    // No event loop has run yet, so this requires the builder to be called before showLDialogAsync
    // returns its task. The next line depends on it.
    ASSERT_TRUE(opened);
    // The dialog closes before anyone waits for the task, so the result has to be kept until
    // waitFor asks for it.
    opened->close(QVariant(42));
    EXPECT_EQ(QCoro::waitFor(task).toInt(), 42);
    QCoro::Task<bool> confirm = showLConfirmAsync(window, {.title = "¿Seguro?", .confirmLabel = "Sí"});
    settle();
    pressEscape(window);
    // A dismissed confirmation finishes its task with false; the awaiting code gets an answer and
    // does not hang.
    EXPECT_FALSE(QCoro::waitFor(confirm));
}

TEST_F(LDialogs, anAwaitedDialogAnswersEvenWhenItsRouteIsDeletedFirst)
{
    // A route deletes itself as it closes; its deletion may run before anything else that the
    // closing queued (a wait loop that runs deferred deletions first does exactly that).
    QWidget *window = makeWindow({800, 700});
    QPointer<LRoute> opened;
    QCoro::Task<QVariant> dialog = showLDialogAsync(window, [&](LRoute &route) -> QWidget * {
        opened = &route;
        return new LDialog({.title = "Cantidad"});
    });
    // Both kinds of awaited dialog stand at once, the confirmation on top, so the same forced
    // deletion below tests the two paths together.
    QCoro::Task<bool> confirm = showLConfirmAsync(window, {.title = "¿Seguro?", .confirmLabel = "Sí"});
    settle();
    // The last route is the confirmation, having been opened last. Its close button counts as an
    // answer of no.
    QTest::mouseClick(_overlay->routes().back()->findChild<QWidget *>(QStringLiteral("dialog-close")),
                      Qt::LeftButton);
    ASSERT_TRUE(opened);
    opened->close(QVariant(7));
    // Delivers the pending deferred deletions alone and leaves other queued events waiting. This
    // produces the order the test is about: route destroyed first, queued calls afterwards.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(opened) << "the route is gone before any queued call ran";
    QApplication::processEvents();
    // Readiness is checked before waitFor, because waiting on a task that never finishes would
    // hang the test and not fail it.
    ASSERT_TRUE(dialog.isReady());
    EXPECT_EQ(QCoro::waitFor(dialog).toInt(), 7);
    ASSERT_TRUE(confirm.isReady());
    EXPECT_FALSE(QCoro::waitFor(confirm));
}

TEST_F(LDialogs, aPhoneWindowShowsABottomSheetAcrossItsWidth)
{
    struct Row
    {
        int width;
        bool phone;
    };
    // The phone layout includes a width of 500 and ends at 501, so the two rows pin the boundary
    // itself.
    for (const Row row : {Row{500, true}, Row{501, false}}) {
        SCOPED_TRACE(row.width);
        QWidget *window = makeWindow({row.width, 800});
        LRoute *route = showLDialog(window, titled("hoja", twoActions));
        settle();
        auto *dialog = route->findChild<LDialog *>(QStringLiteral("hoja"));
        EXPECT_EQ(dialog->mode().phone, row.phone);
        const QRectF card = dialog->cardRect();
        if (row.phone) {
            // The sheet takes the full 500 pixels and its lower edge is the window's, at 800, with
            // no margin.
            EXPECT_EQ(card.width(), 500);
            EXPECT_EQ(card.bottom(), 800);
        } else {
            // One pixel wider and the card keeps 32 pixels free across the width, 469 out of 501.
            // Its lower edge must stay under 785, so it no longer touches the bottom of the
            // window.
            EXPECT_EQ(card.width(), 501 - 32);
            EXPECT_LT(card.bottom(), 800 - 16 + 1);
        }
    }
}

TEST_F(LDialogs, aShortWindowHidesTheFooterNoteAndTightensTheGap)
{
    struct Row
    {
        int height;
        bool noteShown;
        qreal gap;
    };
    // A window counts as short below 600: at 599 the note goes and the gap is 8, at 600 the note
    // is back and the gap is 10.
    for (const Row row : {Row{599, false, 8}, Row{600, true, 10}}) {
        SCOPED_TRACE(row.height);
        QWidget *window = makeWindow({900, row.height});
        LRoute *route = showLDialog(
            window, titled("nota", nullptr, QStringLiteral("Esc para cancelar · Enter para aplicar.")));
        settle();
        auto *dialog = route->findChild<LDialog *>(QStringLiteral("nota"));
        EXPECT_EQ(dialog->mode().gap, row.gap);
        // The note is looked up as a widget, so a short window must not create it under this name
        // at all; hiding it would not pass.
        EXPECT_EQ(route->findChild<LTextLabel *>(QStringLiteral("dialog-footer-note")) != nullptr,
                  row.noteShown);
        // With neither actions nor a shown note there is no action band.
        EXPECT_EQ(route->findChild<QWidget *>(QStringLiteral("dialog-actions-band")) != nullptr,
                  row.noteShown);
    }
}

// Works on the layout functions directly, with no dialog built. A short window splits by itself
// when it is at least 640 wide, while a tall one splits when the caller asks for side by side.
TEST_F(LDialogs, theSideColumnStandsBesideTheBodyOnlyWhenAllowed)
{
    struct Row
    {
        const char *name;
        QSize window;
        bool sideBySide;
        bool split;
    };
    const Row rows[] = {
        {"short and wide enough", {640, 599}, false, true},
        {"short but too narrow", {639, 599}, false, false},
        {"tall without side by side", {1200, 800}, false, false},
        {"tall with side by side", {1200, 800}, true, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const LDialogFrameMode mode =
            dialogFrameMode({.window = row.window, .hasSide = true, .sideBySide = row.sideBySide});
        EXPECT_EQ(mode.split, row.split);
        // Without a side column there is nothing to set beside the body, so the answer is no even
        // where the caller allows it.
        EXPECT_FALSE(dialogFrameMode({.window = row.window, .hasSide = false, .sideBySide = true}).split);
    }
    // A split card grows past its maxWidth of 560 to make room for the second column, here to 900.
    // The same window without side by side keeps to 560, which shows that having a side column
    // does not widen the card by itself.
    EXPECT_EQ(dialogCardWidth({.window = {1200, 800}, .maxWidth = 560, .hasSide = true, .sideBySide = true}),
              900);
    EXPECT_EQ(dialogCardWidth({.window = {1200, 800}, .maxWidth = 560, .hasSide = true}), 560);
}

TEST_F(LDialogs, actionsAreHeldBetween96And260Wide)
{
    QWidget *window = makeWindow({1000, 700});
    LRoute *route = showLDialog(window, [](LRoute &) -> QWidget * {
        LDialogSpec spec;
        spec.key = "acciones";
        spec.title = "Acciones";
        // One label far too short and one far too long, so that the first button is stretched to
        // the lower limit and the second held at the upper one.
        spec.actions = {
            new LSecondaryButton({.key = "corto", .label = "No", .onPressed = [] {}}),
            new LPrimaryButton({.key = "largo",
                                .label = "Guardar los cambios de este producto y de todos los demás",
                                .onPressed = [] {}})};
        return new LDialog(spec);
    });
    settle();
    EXPECT_EQ(route->findChild<QWidget *>("corto")->width(), 96);
    EXPECT_EQ(route->findChild<QWidget *>("largo")->width(), 260);
}

TEST_F(LDialogs, aNarrowWindowPutsTheHeaderExtraOnItsOwnLine)
{
    for (const int width : {599, 600}) {
        SCOPED_TRACE(width);
        QWidget *window = makeWindow({width, 700});
        LRoute *route = showLDialog(window, [](LRoute &) -> QWidget * {
            LDialogSpec spec;
            spec.key = "extra";
            spec.title = "Con extra";
            spec.headerExtra = new LNote(QStringLiteral("3 pendientes"), LTone::blue);
            // The name is given by hand so that the test can find this widget among the header's
            // parts.
            spec.headerExtra->setObjectName(QStringLiteral("insignia"));
            return new LDialog(spec);
        });
        settle();
        auto *extra = route->findChild<QWidget *>(QStringLiteral("insignia"));
        auto *title = route->findChild<QWidget *>(QStringLiteral("dialog-title"));
        // Title and extra may have different parents, so both positions are taken in the route's
        // coordinates before they are compared.
        const int extraTop = extra->mapTo(route, QPoint()).y();
        const int titleBottom = title->mapTo(route, QPoint(0, title->height())).y();
        // One check covers both rows: at 599 the extra must begin below the title's lower edge,
        // and at 600 it must not.
        EXPECT_EQ(extraTop > titleBottom, width < 600);
    }
}

TEST_F(LDialogs, isShortLooksAtTheWindowHeight)
{
    QWidget *window = makeWindow({800, 599});
    EXPECT_TRUE(LDialog::isShort(window));
    // The same window is resized, so the answer has to follow the present height and cannot be
    // remembered from the first call. The limit itself, 600, is not short.
    resizeWindow({800, 600});
    EXPECT_FALSE(LDialog::isShort(window));
}

TEST_F(LDialogs, tabStaysInsideTheTopDialogAndNeverReachesTheScreenBehind)
{
    QWidget *window = makeWindow({800, 700});
    auto *behind = new QLineEdit(window);
    behind->setObjectName(QStringLiteral("captura"));
    behind->show();
    // The field behind has the focus before the dialog opens, which makes it a likely place for
    // the focus to slip back to.
    behind->setFocus(Qt::OtherFocusReason);
    showLDialog(window, titled("dialogo", twoActions));
    settle();
    auto *cancel = window->findChild<QWidget *>(QStringLiteral("cancelar"));
    auto *apply = window->findChild<QWidget *>(QStringLiteral("aplicar"));
    ASSERT_NE(cancel, nullptr);
    ASSERT_NE(apply, nullptr);
    // Starts on the last action, so the very first Tab has to wrap round inside the dialog; a
    // plain focus chain would leave it here.
    apply->setFocus(Qt::TabFocusReason);
    QStringList forward;
    QStringList backward;
    for (int i = 0; i < 6; ++i) {
        // The key goes to whichever widget has the focus by then, so the loop follows the focus
        // from stop to stop and records where it lands.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        forward << QApplication::focusWidget()->objectName();
    }
    for (int i = 0; i < 6; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        backward << QApplication::focusWidget()->objectName();
    }
    // Six presses each way carry the focus past the ends of the dialog's stops. The failure
    // message prints the whole path, which shows where it escaped.
    EXPECT_FALSE(forward.contains(QStringLiteral("captura"))) << forward.join(u',').toStdString();
    EXPECT_FALSE(backward.contains(QStringLiteral("captura"))) << backward.join(u',').toStdString();
    EXPECT_TRUE(forward.contains(QStringLiteral("cancelar")));
    EXPECT_TRUE(forward.contains(QStringLiteral("aplicar")));
    EXPECT_TRUE(backward.contains(QStringLiteral("cancelar")));
}

// A dialog that redraws part of its body (fields made anew on a choice) is still read by Tab in the
// order it shows: the new fields joined the end of the window's focus chain, so Tab went from the
// close button to the footer and never reached them.
TEST_F(LDialogs, tabReadsARedrawnBodyInTheOrderItStands)
{
    QWidget *window = makeWindow({800, 700});
    // Kept by the test so that its contents can be replaced after the dialog is on screen.
    auto *part = new QWidget;
    auto *partColumn = new QVBoxLayout(part);
    auto *first = new QLineEdit;
    first->setObjectName(QStringLiteral("uno"));
    partColumn->addWidget(first);
    showLDialog(window, [part](LRoute &) -> QWidget * {
        LDialogSpec spec;
        spec.key = QStringLiteral("dialogo");
        spec.title = QStringLiteral("dialogo");
        spec.body = {part};
        spec.actions = twoActions();
        return new LDialog(spec);
    });
    settle();
    // The redraw happens with the dialog already open: the field it was built with goes and two
    // others take its place in the same layout. Any Tab order worked out at opening is out of date
    // from here on.
    delete first;
    for (const char *key : {"dos", "tres"}) {
        auto *field = new QLineEdit;
        field->setObjectName(QString::fromLatin1(key));
        partColumn->addWidget(field);
    }
    // New children of a visible parent are shown by the event loop, and the focus cannot enter
    // them before that.
    settle();

    auto *close = window->findChild<QWidget *>(QStringLiteral("dialog-close"));
    ASSERT_NE(close, nullptr);
    close->setFocus(Qt::TabFocusReason);
    QStringList forward;
    // Five presses from the close button make one full round: the two new fields, the two actions,
    // and the close button again.
    for (int i = 0; i < 5; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        forward << QApplication::focusWidget()->objectName();
    }
    EXPECT_EQ(forward, (QStringList{QStringLiteral("dos"), QStringLiteral("tres"), QStringLiteral("cancelar"),
                                    QStringLiteral("aplicar"), QStringLiteral("dialog-close")}));
    // Checks the wrap in the other direction: back from the close button, the first stop, to the
    // last action.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("aplicar"));
}

namespace {

// A page that draws its controls anew on every change, as the screens do: the old ones are hidden
// and deleted later, the new ones added to the layout and shown by the event loop a turn later.
class RedrawnPage final : public QWidget
{
public:
    // With scope set, the page itself is marked as a focus scope. A dialog body passes false, so
    // that holding the focus there is left to the dialog.
    explicit RedrawnPage(bool scope)
    {
        setObjectName(QStringLiteral("pagina"));
        if (scope) {
            LFocusHold::markScope(this);
        }
        _column = new QVBoxLayout(this);
        redraw();
    }

    void redraw()
    {
        // takeAt hands the layout item over to the caller, so it is deleted here. Deleting the
        // item does not delete the widget it refers to, which is dealt with separately.
        while (QLayoutItem *item = _column->takeAt(0)) {
            if (QWidget *old = item->widget()) {
                old->hide();
                // redraw runs from inside signals of these very widgets, textEdited and clicked.
                // Deleting one at once would destroy it while its own signal is still being
                // delivered.
                old->deleteLater();
            }
            delete item;
        }
        auto *ip = new QLineEdit(_text);
        ip->setObjectName(QStringLiteral("ip"));
        // The next character must land after those already typed: with "12" kept in _text the
        // cursor stands at 2, and a "7" makes "127".
        ip->setCursorPosition(static_cast<int>(_text.size()));
        // textEdited answers to a person's edits and not to text set by the program, so filling
        // the new field does not start another redraw.
        QObject::connect(ip, &QLineEdit::textEdited, this, [this](const QString &typed) {
            _text = typed;
            redraw();
        });
        auto *probe = new QPushButton(QStringLiteral("Probar"));
        probe->setObjectName(QStringLiteral("probar"));
        probe->setEnabled(_probeEnabled);
        QObject::connect(probe, &QPushButton::clicked, this, [this] {
            // Kept in the page and not on the button, because the button pressed here is replaced
            // and its successor must come up disabled.
            _probeEnabled = false;
            redraw();
        });
        auto *save = new QPushButton(QStringLiteral("Guardar"));
        save->setObjectName(QStringLiteral("guardar"));
        _column->addWidget(ip);
        _column->addWidget(probe);
        _column->addWidget(save);
    }

    QString text() const { return _text; }

private:
    QVBoxLayout *_column;
    QString _text;
    bool _probeEnabled = true;
};

// The window as the shell has it: the page, then a rail whose buttons follow it in the focus chain.
struct FocusShell
{
    RedrawnPage *page;
    QPushButton *closeShift;
};

// The rail button is added after the page. Controls made by a later redraw join the window's focus
// chain behind it, so without a hold the focus could easily end up on the rail.
FocusShell makeFocusShell(QWidget *window, bool scope = true)
{
    auto *row = new QHBoxLayout(window);
    auto *page = new RedrawnPage(scope);
    auto *closeShift = new QPushButton(QStringLiteral("Cerrar turno"));
    closeShift->setObjectName(QStringLiteral("rail-close-shift"));
    row->addWidget(page);
    row->addWidget(closeShift);
    return {page, closeShift};
}

QString focusedName()
{
    QWidget *focus = QApplication::focusWidget();
    return focus != nullptr ? focus->objectName() : QStringLiteral("(nada)");
}

// Keys as the window system hands them: to the window, which gives them to the focused control,
// one after the other before the event loop turns (a person or a scanner typing quickly).
void typeIntoWindow(QWidget *window, const QString &text)
{
    for (const QChar typed : text) {
        // Sending to the window handle and not to a widget lets Qt pick the focused control afresh
        // for each key. The texts used here are digits and dots, which toLatin1 carries over
        // unchanged.
        QTest::keyClick(window->windowHandle(), typed.toLatin1());
    }
}

} // namespace

using LFocusHolds = DesignFixture;

TEST_F(LFocusHolds, typingAcrossRedrawsStaysInTheFieldEvenBeforeTheEventLoopTurns)
{
    QWidget *window = makeWindow({800, 600});
    const FocusShell shell = makeFocusShell(window);
    settle();
    window->findChild<QWidget *>(QStringLiteral("ip"))->setFocus(Qt::TabFocusReason);

    // Each of the nine characters replaces the field it was typed into, so the second one must
    // already reach the field made by the first. Losing the focus for one key would leave a gap in
    // the text.
    typeIntoWindow(window, QStringLiteral("127.0.0.1"));
    // Checked before settling on purpose: a focus given back by a later turn of the event loop
    // would be too late for quick typing.
    EXPECT_EQ(shell.page->text(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(focusedName(), QStringLiteral("ip"));
    settle();
    EXPECT_EQ(focusedName(), QStringLiteral("ip")) << "the turn of the event loop leaves it there";
}

TEST_F(LFocusHolds, aRedrawGivesTheFocusBackInsideThePageAndNeverToTheRail)
{
    struct Row
    {
        const char *name;
        const char *start;
        const char *expected;
    };
    // "probar" is disabled by its own press: the focus stays in its place among the page's stops.
    const Row rows[] = {{"redrawn field", "ip", "ip"}, {"button disabled by its press", "probar", "guardar"}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        QWidget *window = makeWindow({800, 600});
        const FocusShell shell = makeFocusShell(window);
        settle();
        auto *start = window->findChild<QWidget *>(QString::fromLatin1(row.start));
        start->setFocus(Qt::TabFocusReason);
        // Each start is set off in its own way: a character makes the field redraw the page, and
        // Space presses the button. After that the old widget may be deleted, so start is not used
        // again.
        if (qobject_cast<QLineEdit *>(start) != nullptr) {
            QTest::keyClick(start, 'x');
        } else {
            QTest::keyClick(start, Qt::Key_Space);
        }
        settle();
        // In the second row the new probar is disabled and cannot take the focus, so it goes to
        // the next enabled stop of the page, guardar.
        EXPECT_EQ(focusedName(), QString::fromLatin1(row.expected));
        EXPECT_FALSE(shell.closeShift->hasFocus());
    }
}

TEST_F(LFocusHolds, aControlAScreenFocusesOnPurposeAfterItsRedrawKeepsTheFocus)
{
    QWidget *window = makeWindow({800, 600});
    const FocusShell shell = makeFocusShell(window);
    settle();
    auto *ip = window->findChild<QLineEdit *>(QStringLiteral("ip"));
    ip->setFocus(Qt::TabFocusReason);
    // The focus was in ip when the redraw hid it, so giving it back would lead to ip. The explicit
    // choice on the next code line must win over that, even after the event loop has run.
    shell.page->redraw();
    // The one the redraw made: the old one waits hidden for its deletion.
    window->findChildren<QWidget *>(QStringLiteral("guardar")).last()->setFocus(Qt::OtherFocusReason);
    settle();
    EXPECT_EQ(focusedName(), QStringLiteral("guardar"));
}

TEST_F(LFocusHolds, aDialogKeepsTheFocusWhenItsFieldIsRedrawnAndWhenTheScreenBehindTakesIt)
{
    QWidget *window = makeWindow({800, 600});
    auto *behind = new QLineEdit(window);
    behind->setObjectName(QStringLiteral("captura"));
    behind->show();
    behind->setFocus(Qt::OtherFocusReason);
    RedrawnPage *body = nullptr;
    showLDialog(window, [&body](LRoute &) -> QWidget * {
        // Not marked as a scope, so what keeps the focus in this body has to come from the dialog
        // around it.
        body = new RedrawnPage(false);
        LDialogSpec spec;
        spec.key = QStringLiteral("dialogo");
        spec.title = QStringLiteral("Dialogo");
        spec.body = {body};
        return new LDialog(spec);
    });
    settle();
    EXPECT_EQ(focusedName(), QStringLiteral("ip")) << "the dialog opens with the focus in its first field";

    // Eight characters mean eight redraws inside the dialog; the text is whole if the focus
    // followed every new field.
    typeIntoWindow(window, QStringLiteral("10.0.0.7"));
    EXPECT_EQ(body->text(), QStringLiteral("10.0.0.7"));
    settle();
    EXPECT_EQ(focusedName(), QStringLiteral("ip")) << "not the dialog's close button";

    // A screen behind that reaches for the focus does not get it while the dialog stands.
    behind->setFocus(Qt::OtherFocusReason);
    settle();
    EXPECT_EQ(focusedName(), QStringLiteral("ip"));
}

// A body that fits the card is shown whole and does not scroll, whatever its controls would be at
// their narrowest (a note under a field wraps to more lines there); one taller than the window
// scrolls. At the smallest counter screen and the common one.
TEST_F(LDialogs, aBodyScrollsOnlyWhenItDoesNotFit)
{
    struct Row
    {
        const char *name;
        // Builds the parts for one dialog. The owner is for the text controllers, which are not
        // widgets and need something else to keep them alive.
        QList<QWidget *> (*body)(QObject *owner);
        bool scrolls;
    };
    const Row rows[] = {
        {"a field with a note under it",
         [](QObject *owner) -> QList<QWidget *> {
             return {new LTextLabel(QStringLiteral("Precio de lista $25.00"), {.size = 20, .weight = 800}),
                     new LMoneyField({.fieldKey = QStringLiteral("campo"),
                                      .controller = new LTextController({}, owner),
                                      .label = QStringLiteral("Precio nuevo por pieza"),
                                      .helpText = QStringLiteral(
                                          "Queda registrado quién lo cambió y el precio original."),
                                      .prefix = QStringLiteral("$")})};
         },
         false},
        {"two fields with notes",
         [](QObject *owner) -> QList<QWidget *> {
             QList<QWidget *> fields;
             for (const char *key : {"uno", "dos"}) {
                 fields << new LMoneyField(
                     {.fieldKey = QString::fromLatin1(key),
                      .controller = new LTextController({}, owner),
                      .label = QStringLiteral("Monto"),
                      .helpText = QStringLiteral("Lo que entra al cajón; queda en el corte del turno.")});
             }
             return fields;
         },
         false},
        {"a long list of lines",
         [](QObject *) -> QList<QWidget *> {
             QList<QWidget *> lines;
             for (int i = 0; i < 40; ++i) {
                 lines << new LTextLabel(QStringLiteral("Renglón %1 del ticket").arg(i + 1), {});
             }
             return lines;
         },
         true},
        {"blocks of fixed height, none of which wraps",
         [](QObject *) -> QList<QWidget *> {
             QList<QWidget *> blocks;
             // Sixteen blocks of 48 are 768 pixels, more than a 600 window and too much for an 800
             // one once header and actions have taken their share. Fixed blocks have no height for
             // width, so this row covers a body measured without wrapping.
             for (int i = 0; i < 16; ++i) {
                 auto *block = new QWidget;
                 block->setFixedHeight(48);
                 blocks << block;
             }
             return blocks;
         },
         true},
    };
    for (const Row &row : rows) {
        for (const QSize size : {QSize(800, 600), QSize(1280, 800)}) {
            SCOPED_TRACE(std::string(row.name) + " at " + std::to_string(size.width()));
            QWidget *window = makeWindow(size);
            // Made anew for each dialog, and declared before it is opened. The dialog is closed
            // and settled before the end of the turn destroys the owner, so the controllers last
            // as long as the fields are in use.
            QObject owner;
            LRoute *route = showLDialog(window, [&row, &owner](LRoute &) -> QWidget * {
                return new LDialog({.key = QStringLiteral("cuerpo"),
                                    .title = QStringLiteral("Cambiar precio"),
                                    .subtitle = QStringLiteral("Artículo varios 1"),
                                    .body = row.body(&owner),
                                    .actions = twoActions()});
            });
            settle();
            auto *scroll = route->findChild<QScrollArea *>(QStringLiteral("dialog-scroll"));
            ASSERT_NE(scroll, nullptr);
            // A scroll bar's maximum is above zero when the contents are taller than the viewport.
            EXPECT_EQ(scroll->verticalScrollBar()->maximum() > 0, row.scrolls);
            if (!row.scrolls) {
                for (QWidget *part : scroll->widget()->findChildren<QWidget *>()) {
                    // Parts that are hidden or do not wrap have no needed height to compare with,
                    // so they are passed over.
                    if (!part->isVisible() || !part->hasHeightForWidth()) {
                        continue;
                    }
                    EXPECT_GE(part->height(), part->heightForWidth(part->width())) << "a part is cut";
                    // The part's rectangle is moved into the viewport's coordinates, where lying
                    // fully inside means a person sees it without scrolling.
                    const QRect inView(part->mapTo(scroll->viewport(), QPoint()), part->size());
                    EXPECT_TRUE(scroll->viewport()->rect().contains(inView)) << "a part is out of sight";
                }
            }
            // Leaves a picture to look at by eye. Because row refers into the array, the
            // subtraction gives its index: the third case at 800 wide is saved as
            // dialogo-cuerpo-2-800.png.
            window->grab().save(
                QStringLiteral("/tmp/dialogo-cuerpo-%1-%2.png").arg(&row - rows).arg(size.width()));
            route->close();
            settle();
        }
    }
}
