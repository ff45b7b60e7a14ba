#include "ui/design/overlay/l_menu.h"

#include "design_fixture.h"

#include <QApplication>
#include <QTest>

using LMenus = DesignFixture;

// A cashier at a register works a menu from the keyboard: it opens with its first entry focused,
// the arrows walk the entries (wrapping, passing over one that cannot be pressed) and Enter presses.
TEST_F(LMenus, theKeyboardWalksAndPressesTheEntries)
{
    QWidget *window = makeWindow({1280, 800});
    QApplication::setActiveWindow(window);
    QStringList pressed;
    const auto item = [&](const char *key, bool enabled) {
        LMenuItem entry{.key = QString::fromLatin1(key), .label = QString::fromLatin1(key)};
        if (enabled) {
            entry.onPressed = [&pressed, key] { pressed << QString::fromLatin1(key); };
        }
        return entry;
    };
    auto *button =
        new LMenuButton({.items = {item("historial", true), item("apagado", false), item("arqueo", true)},
                         .buttonKey = QStringLiteral("mas")},
                        window);
    button->move(600, 20);
    button->show();
    QTest::mouseClick(button, Qt::LeftButton);
    settle();
    QWidget *focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused->objectName(), QStringLiteral("historial"));

    struct Step
    {
        Qt::Key key;
        const char *lands;
    };
    for (const Step &step :
         {Step{Qt::Key_Down, "arqueo"}, Step{Qt::Key_Down, "historial"}, Step{Qt::Key_Up, "arqueo"}}) {
        QTest::keyClick(QApplication::focusWidget(), step.key);
        EXPECT_EQ(QApplication::focusWidget()->objectName(), QString::fromLatin1(step.lands));
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    settle();
    EXPECT_EQ(pressed, QStringList{QStringLiteral("arqueo")});
}
