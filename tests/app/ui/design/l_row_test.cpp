/*
 * Four rows are stacked in a shown window and walked with key events; after each press the focused
 * widget is identified by its object name.
 */
#include "ui/design/table/l_row.h"

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

// A list of rows is walked with the arrows: a row without a tap action is passed over and the
// ends stay where they are.
TEST(LRow, arrowsMoveTheFocusAlongTheTappableRows)
{
    QWidget list;
    auto *column = new QVBoxLayout(&list);
    const auto nothing = [] {};
    for (const char *key : {"ticket-1", "encabezado", "ticket-2", "ticket-3"}) {
        const bool tappable = QByteArray(key) != "encabezado";
        // The key also has to end up as the row's object name, because both the lookup below and
        // the expectations go by it.
        column->addWidget(new LRow({.key = QString::fromLatin1(key),
                                    .title = QString::fromLatin1(key),
                                    .onTap = tappable ? std::function<void()>(nothing) : nullptr}));
    }
    list.show();
    list.activateWindow();
    QApplication::processEvents();
    list.findChild<LRow *>(QStringLiteral("ticket-1"))->setFocus(Qt::OtherFocusReason);

    struct Step
    {
        Qt::Key key;
        const char *focused;
    };
    // Each step starts where the previous one ended, so the order matters: the first Down goes
    // from ticket-1 past encabezado to ticket-2, and the third finds nothing below ticket-3.
    const Step steps[] = {{Qt::Key_Down, "ticket-2"}, {Qt::Key_Down, "ticket-3"}, {Qt::Key_Down, "ticket-3"},
                          {Qt::Key_Up, "ticket-2"},   {Qt::Key_Up, "ticket-1"},   {Qt::Key_Up, "ticket-1"}};
    for (const Step &step : steps) {
        QTest::keyClick(QApplication::focusWidget(), step.key);
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        EXPECT_EQ(QApplication::focusWidget()->objectName(), QString::fromLatin1(step.focused));
    }
}
