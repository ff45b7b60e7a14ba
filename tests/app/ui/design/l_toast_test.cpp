/*
 * Raises toasts in real windows and checks their text, place, focus and lifetime. A case takes a
 * window from the fixture, calls showLToast, lets the window settle and then looks for visible
 * LToast descendants of that window. Time is under the test's control: the durations are read from
 * the fixture's _timers, and a toast expires when its timer is fired by hand. Expected places are
 * worked out from the window size and a margin of 28 pixels, and they are read from the toast's
 * parent widget, which is what gets positioned.
 */
#include "ui/design/overlay/l_toast.h"

#include "design_fixture.h"
#include "ui/design/overlay/l_dialog.h"
#include "ui/design/tokens/l_icons.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTest>

namespace {

// findChildren searches at any depth, so it does not matter where in the window a toast is
// attached. A toast that exists but is hidden is left out: the result describes the screen, not
// the object tree.
QList<LToast *> visibleToasts(QWidget *window)
{
    QList<LToast *> shown;
    for (LToast *toast : window->findChildren<LToast *>()) {
        if (toast->isVisible()) {
            shown << toast;
        }
    }
    return shown;
}

} // namespace

using LToasts = DesignFixture;

// Timers are numbered in the order the toasts came: 0 belongs to the first, with the default three
// seconds, and 1 to the second, with its own eight.
TEST_F(LToasts, aNewToastReplacesTheOneOnScreenAndKeepsItsOwnTime)
{
    QWidget *window = makeWindow({900, 700});
    showLToast(window, QStringLiteral("Turno cerrado."));
    showLToast(window, QStringLiteral("Configuración guardada."), LTone::green, std::chrono::seconds(8));
    settle();
    ASSERT_EQ(visibleToasts(window).size(), 1);
    EXPECT_EQ(visibleToasts(window).first()->message(), QStringLiteral("Configuración guardada."));
    EXPECT_EQ(_timers.duration(0), std::chrono::seconds(3));
    EXPECT_FALSE(_timers.isRunning(0));
    // The first toast's time running out must not touch the second. If expiry closed whatever is
    // on screen, the new message would go after three seconds instead of eight.
    _timers.fire(0);
    settle();
    EXPECT_EQ(visibleToasts(window).size(), 1);
    _timers.fire(1);
    settle();
    EXPECT_TRUE(visibleToasts(window).isEmpty());
}

TEST_F(LToasts, theActionTakesTheToastAwayBeforeItRunsOnce)
{
    QWidget *window = makeWindow({900, 700});
    int runs = 0;
    // No count can be -1, so an action that did not run cannot pass for one that saw zero toasts.
    int toastsWhileRunning = -1;
    showLToast(window, QStringLiteral("Venta registrada."), LTone::green, std::chrono::seconds(8),
               LToastAction{"after-sale-reimprimir", "Reimprimir", [&] {
                                ++runs;
                                // Counted inside the action, because after settle() the toast is
                                // gone whether it left before the action or after it.
                                toastsWhileRunning = int(visibleToasts(window).size());
                            }});
    settle();
    auto *button = window->findChild<QAbstractButton *>(QStringLiteral("after-sale-reimprimir"));
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    settle();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(toastsWhileRunning, 0);
    EXPECT_TRUE(visibleToasts(window).isEmpty());
}

// The action is the next Tab stop from the field the cashier is in, and Enter presses it; Shift+Tab
// goes back. Floating above the window, it came last in the focus chain, where Tab never arrived.
TEST_F(LToasts, tabFromTheFocusedFieldReachesTheAction)
{
    QWidget *window = makeWindow({900, 700});
    auto *capture = new QLineEdit(window);
    capture->setObjectName(QStringLiteral("captura"));
    // Created after capture, so by Qt's default order this field would be the next Tab stop.
    // Landing on the action shows that it was put between the two.
    auto *other = new QLineEdit(window);
    other->setObjectName(QStringLiteral("otro"));
    capture->show();
    other->show();
    // The field has the focus before the toast is raised, so that there is a current field for the
    // action to follow.
    capture->setFocus(Qt::OtherFocusReason);
    int runs = 0;
    showLToast(window, QStringLiteral("Venta registrada."), LTone::green, std::chrono::seconds(8),
               LToastAction{"after-sale-factura", "Pedir factura", [&] { ++runs; }});
    settle();
    QTest::keyClick(capture, Qt::Key_Tab);
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("after-sale-factura"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), capture);
    // Shift+Tab left the focus in the field, so it has to return to the action before Enter is
    // sent to whichever widget holds it.
    QTest::keyClick(capture, Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    settle();
    EXPECT_EQ(runs, 1);
}

TEST_F(LToasts, aToastFromADialogShowsAboveItAndOutlivesIt)
{
    QWidget *window = makeWindow({900, 700});
    // Set while the dialog is being built and used afterwards as the toast's context. A QPointer
    // turns null by itself once the dialog is destroyed.
    QPointer<QWidget> inside;
    LRoute *route = showLDialog(window, [&](LRoute &) -> QWidget * {
        auto *dialog = new LDialog({.key = "con-aviso", .title = "Con aviso"});
        inside = dialog;
        return dialog;
    });
    settle();
    showLToast(inside, QStringLiteral("No encontré ese archivo."), LTone::amber);
    settle();
    ASSERT_EQ(visibleToasts(window).size(), 1);
    LToast *toast = visibleToasts(window).first();
    // childAt() takes coordinates of the window, so the centre is mapped from the toast's own
    // first.
    const QPoint centre = toast->mapTo(window, toast->rect().center());
    // The widget on top at the toast's centre belongs to the toast, not to the dialog's route.
    QWidget *top = window->childAt(centre);
    ASSERT_NE(top, nullptr);
    EXPECT_TRUE(toast == top || toast->isAncestorOf(top));
    // Closing the route takes away the dialog the toast was raised from, so the toast must not
    // depend on that widget to stay on screen.
    route->close();
    settle();
    EXPECT_EQ(visibleToasts(window).size(), 1);
}

// On a short window a tall dialog's buttons stand where the toast floats: a toast already on screen
// when such a dialog opens moves to the head of the window rather than hide them for its seconds,
// and back to the foot once the dialog closes. A dialog that leaves the foot clear changes nothing.
TEST_F(LToasts, aToastStepsAsideFromTheButtonsOfADialogThatOpensOverIt)
{
    struct Row
    {
        const char *name;
        int bodyHeight;
        bool stepsAside;
    };
    // A body at least 900 high cannot fit a 600 high window, which pushes the dialog's buttons to
    // the foot; one of 60 leaves the foot clear.
    for (const Row row : {Row{"a tall dialog", 900, true}, Row{"a short dialog", 60, false}}) {
        SCOPED_TRACE(row.name);
        QWidget *window = makeWindow({800, 600});
        showLToast(window, QStringLiteral("Cobrado A-000001 · cambio $0.00 MXN"), LTone::green,
                   std::chrono::seconds(8));
        settle();
        LRoute *route = showLDialog(window, [&](LRoute &) -> QWidget * {
            auto *body = new QWidget;
            body->setMinimumHeight(row.bodyHeight);
            return new LDialog({.key = "alto",
                                .title = "Devolución",
                                .body = {body},
                                .confirmFooter = LDialogConfirmFooter{.confirmKey = "alto-confirmar",
                                                                      .confirmLabel = "Devolver",
                                                                      .onConfirm = [] {},
                                                                      .cancelKey = "alto-cancelar"}});
        });
        settle();
        ASSERT_EQ(visibleToasts(window).size(), 1);
        // A function rather than a stored rectangle, because the toast moves between the checks:
        // the place is read anew at each call.
        const auto placed = [&] { return visibleToasts(window).first()->parentWidget()->geometry(); };
        for (const char *key : {"alto-confirmar", "alto-cancelar"}) {
            auto *button = window->findChild<QWidget *>(QString::fromLatin1(key));
            ASSERT_NE(button, nullptr);
            const QRect at(button->mapTo(window, QPoint()), button->size());
            EXPECT_FALSE(at.intersects(placed())) << key << " is hidden under the toast";
        }
        // A top of 28 is the margin from the head of the window. Comparing it with stepsAside also
        // fails the short dialog's row if the toast moves there without need.
        EXPECT_EQ(placed().top() == 28, row.stepsAside);
        route->close();
        settle();
        // QRect::bottom() is the last row inside the rectangle, one less than the edge, hence the
        // + 1. The edge belongs at 600 - 28 = 572.
        EXPECT_EQ(placed().bottom() + 1, 600 - 28) << "back at the foot";
    }
}

// The first context is a bare widget that did not come from makeWindow, the second is null. Both
// calls must simply return, leaving no toast behind.
TEST_F(LToasts, aContextWithoutOverlayShowsNothing)
{
    QWidget lonely;
    lonely.resize(300, 200);
    showLToast(&lonely, QStringLiteral("Sin capa."));
    showLToast(nullptr, QStringLiteral("Sin contexto."));
    EXPECT_TRUE(lonely.findChildren<LToast *>().isEmpty());
}

TEST_F(LToasts, aLongMessageWrapsWithin560AndTheTileKeepsItsSize)
{
    QWidget *window = makeWindow({1200, 700});
    const QString message =
        QString(QStringLiteral("No se pudo imprimir el ticket: revisa el papel. ")).repeated(6);
    showLToast(window, message, LTone::red, std::chrono::seconds(8));
    settle();
    LToast *toast = visibleToasts(window).first();
    EXPECT_EQ(toast->width(), 560);
    // The width stops at 560, so the repeated sentence has to grow downwards; the height shows
    // that it did.
    EXPECT_GT(toast->height(), 80);
    EXPECT_EQ(toast->findChild<QWidget *>(QStringLiteral("toast-icon"))->size(), QSize(32, 32));
    const QRect placed = toast->parentWidget()->geometry();
    EXPECT_EQ(placed.bottom() + 1, 700 - 28);
    // Centred: (1200 - 560) / 2 leaves 320 on either side.
    EXPECT_EQ(placed.left(), (1200 - 560) / 2);
}

// Five tones share three icons: amber and red both warn, blue and neutral both inform.
TEST_F(LToasts, tonesPickTheirIcons)
{
    EXPECT_EQ(toastIcon(LTone::green), LIcons::check());
    EXPECT_EQ(toastIcon(LTone::amber), LIcons::warning());
    EXPECT_EQ(toastIcon(LTone::red), LIcons::warning());
    EXPECT_EQ(toastIcon(LTone::blue), LIcons::info());
    EXPECT_EQ(toastIcon(LTone::neutral), LIcons::info());
}
