#include "startup/enrolment_view.h"

#include "support/screen_sheet.h"
#include "support/window_reach.h"
#include "ui/design/frames/l_boot.h"
#include "ui/design/overlay/l_overlay.h"
#include "ui/design/tokens/l_focus_ring.h"
#include "ui/design/tokens/l_fonts.h"
#include "ui/design/tokens/l_text_label.h"
#include "ui/design/tokens/l_tokens.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

// The first screen of a new register, worked from the keyboard alone.
TEST(EnrolmentView, theKeyboardShowsWhereItIsOnTheWayToContinue)
{
    loadDesignFonts();
    LFocusRing ring;
    int alone = 0;
    QWidget window;
    window.resize(1280, 800);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(
        new EnrolmentView({.withoutServer = [&alone] { ++alone; }, .withServer = {}}, std::nullopt));
    LOverlay::install(&window);
    window.show();
    window.activateWindow();
    QApplication::processEvents();

    ASSERT_NE(QApplication::focusWidget(), nullptr);
    QStringList reached{QApplication::focusWidget()->objectName()};
    for (int press = 0; press < 6 && !reached.contains(QStringLiteral("enrolamiento-continuar")); ++press) {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window, Qt::Key_Tab);
        QApplication::processEvents();
        QWidget *focus = QApplication::focusWidget();
        ASSERT_TRUE(focus);
        reached << focus->objectName();
        EXPECT_TRUE(LFocusRing::isShownOn(focus)) << focus->objectName().toStdString();
    }
    EXPECT_EQ(reached,
              (QStringList{QStringLiteral("trabajar-sin-servidor"), QStringLiteral("conectar-servidor"),
                           QStringLiteral("enrolamiento-continuar")}));
    if (const QString folder = qEnvironmentVariable("LUMARO_SHEETS_DIR"); !folder.isEmpty()) {
        QDir().mkpath(folder);
        window.grab().save(folder + QStringLiteral("/enrolamiento-teclado.png"));
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(alone, 1);
}

// A fresh register opens here with nothing chosen by the cashier yet: Enter continues at once
// without a server, the way already marked.
TEST(EnrolmentView, enterOnTheFreshScreenContinuesWithTheMarkedWay)
{
    loadDesignFonts();
    int alone = 0;
    QWidget window;
    window.resize(1280, 800);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(
        new EnrolmentView({.withoutServer = [&alone] { ++alone; }, .withServer = {}}, std::nullopt));
    LOverlay::install(&window);
    window.show();
    window.activateWindow();
    QApplication::processEvents();

    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("trabajar-sin-servidor"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(alone, 1);
}

// The server form's boxes stand out from the page while empty and unfocused: in the page's own
// colour only their hints showed, and a cashier could not tell where to type.
TEST(EnrolmentView, theServerFormsBoxesStandOutFromThePage)
{
    loadDesignFonts();
    QWidget window;
    window.resize(1280, 800);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new EnrolmentView({.withoutServer = [] {}, .withServer = {}}, std::nullopt));
    LOverlay::install(&window);
    window.show();
    window.activateWindow();
    QApplication::processEvents();
    auto *server = window.findChild<QWidget *>(QStringLiteral("conectar-servidor"));
    ASSERT_NE(server, nullptr);
    QTest::mouseClick(server, Qt::LeftButton);
    QApplication::processEvents();

    for (const char *key : {"servidor-organizacion", "servidor-prefijo", "nombre-caja"}) {
        SCOPED_TRACE(key);
        auto *field = window.findChild<QLineEdit *>(QString::fromLatin1(key));
        ASSERT_NE(field, nullptr);
        ASSERT_TRUE(field->isVisible());
        ASSERT_FALSE(field->hasFocus());
        const QColor inside = field->grab().toImage().pixelColor(field->width() - 12, field->height() / 2);
        EXPECT_EQ(inside, QColor::fromRgba(LPalette::quietFill));
        EXPECT_NE(inside, QColor::fromRgba(LPalette::page));
    }
}

// On a small screen the first screen and its server form keep every control within the window:
// scrolled into view when the page is taller, never past its edges.
TEST(EnrolmentView, theChoiceAndTheServerFormFitASmallScreen)
{
    loadDesignFonts();
    QWidget window;
    window.resize(800, 600);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new EnrolmentView({.withoutServer = [] {}, .withServer = {}}, std::nullopt));
    LOverlay::install(&window);
    window.show();
    QApplication::processEvents();
    EXPECT_EQ(controlsOutOfReach(window), QStringList());
    auto *server = window.findChild<QWidget *>(QStringLiteral("conectar-servidor"));
    ASSERT_NE(server, nullptr);
    QTest::mouseClick(server, Qt::LeftButton);
    // The form grows the page, and the page's scroll takes its new height, over a few turns.
    for (int turn = 0; turn < 4; ++turn) {
        QApplication::processEvents();
    }
    EXPECT_EQ(window.size(), QSize(800, 600));
    EXPECT_EQ(controlsOutOfReach(window), QStringList());
    for (const char *key : {"servidor-organizacion", "nombre-caja", "enrolamiento-continuar"}) {
        ASSERT_NE(window.findChild<QWidget *>(QString::fromLatin1(key)), nullptr) << key;
        EXPECT_TRUE(window.findChild<QWidget *>(QString::fromLatin1(key))->isVisible()) << key;
    }
    saveSheet(window, QStringLiteral("enrolamiento-servidor-800x600"));
}

// A message about the server form speaks of what was on it when Continuar was pressed: once the
// cashier types again, it goes, and comes back only if the form is still wrong.
TEST(EnrolmentView, theServerFormsMessageGoesOnceTheCashierTypesAgain)
{
    QWidget window;
    window.resize(1280, 800);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new EnrolmentView({.withoutServer = {}, .withServer = {}}, std::nullopt));
    LOverlay::install(&window);
    window.show();
    QApplication::processEvents();
    QTest::mouseClick(window.findChild<QWidget *>(QStringLiteral("conectar-servidor")), Qt::LeftButton);
    QTest::mouseClick(window.findChild<QWidget *>(QStringLiteral("enrolamiento-continuar")), Qt::LeftButton);
    auto *message = window.findChild<LTextLabel *>(QStringLiteral("enrolamiento-aviso"));
    ASSERT_NE(message, nullptr);
    ASSERT_TRUE(message->text().startsWith(QStringLiteral("Escribe la dirección del servidor")));

    auto *address = window.findChild<QLineEdit *>(QStringLiteral("servidor-direccion"));
    ASSERT_NE(address, nullptr);
    address->setFocus();
    QTest::keyClicks(address, QStringLiteral("https://servidor.example.com"));
    EXPECT_EQ(message->text(), QString()) << "the address is typed: the message about it is gone";

    QTest::keyClick(address, Qt::Key_Return);
    EXPECT_EQ(message->text(), QStringLiteral("Pega el token de la caja, sin espacios."))
        << "the next thing missing is said when Continuar is asked for again";
}
