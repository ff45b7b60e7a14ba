#include "ui/design/frames/l_scroll_area.h"

#include "design_fixture.h"
#include "ui/design/fields/l_money_field.h"

#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

using LScrollAreas = DesignFixture;

// A field held by a see-through scroll area keeps its own fill behind its text box: the old way (a
// style sheet on the area) painted every box white, hiding the hint and looking like a second
// field inside the first.
TEST_F(LScrollAreas, aFieldHeldSeeThroughShowsItsOwnFillBehindItsTextBox)
{
    QWidget *window = makeWindow({600, 400});
    auto *column = new QVBoxLayout(window);
    auto *scroll = new LScrollArea;
    scroll->setWidgetResizable(true);
    auto *content = new QWidget;
    auto *fields = new QVBoxLayout(content);
    auto *search = new LSearchField({.fieldKey = QStringLiteral("buscar"), .hint = QStringLiteral("Nombre")});
    auto *text = new LTextField({.fieldKey = QStringLiteral("porcentaje"), .hint = QStringLiteral("8")});
    auto *focused = new LTextField({.fieldKey = QStringLiteral("otro")});
    fields->addWidget(search);
    fields->addWidget(text);
    fields->addWidget(focused);
    fields->addStretch(1);
    scroll->holdSeeThrough(content);
    column->addWidget(scroll);
    window->show();
    focused->findChild<QLineEdit *>()->setFocus();
    settle();

    for (QWidget *field : {static_cast<QWidget *>(search), static_cast<QWidget *>(text)}) {
        SCOPED_TRACE(field->findChild<QLineEdit *>()->objectName().toStdString());
        const QLineEdit *box = field->findChild<QLineEdit *>();
        ASSERT_NE(box, nullptr);
        const QImage image = field->grab().toImage();
        // Right end of the text box (no hint text there) against the field's padding beside it.
        const QPoint insideBox = box->mapTo(field, QPoint(box->width() - 4, box->height() / 2));
        const QPoint padding(field->width() - 6, insideBox.y());
        EXPECT_EQ(image.pixelColor(insideBox), image.pixelColor(padding));
        EXPECT_NE(image.pixelColor(insideBox), QColor(Qt::white));
    }
}

// The view follows the keyboard also when it comes in from outside the area (a header's back
// arrow before it) or is given back to a control after a redraw: a focused control out of sight
// was a Tab stop that showed nothing.
TEST_F(LScrollAreas, theViewFollowsTheKeyboardComingInFromOutside)
{
    QWidget *window = makeWindow({600, 300});
    auto *column = new QVBoxLayout(window);
    auto *back = new QPushButton(QStringLiteral("Volver"));
    column->addWidget(back);
    auto *scroll = new LScrollArea;
    scroll->setWidgetResizable(true);
    auto *content = new QWidget;
    auto *rows = new QVBoxLayout(content);
    QList<QPushButton *> buttons;
    for (int index = 0; index < 12; ++index) {
        buttons.append(new QPushButton(QStringLiteral("Opción %1").arg(index)));
        buttons.back()->setMinimumHeight(40);
        rows->addWidget(buttons.back());
    }
    scroll->holdSeeThrough(content);
    column->addWidget(scroll);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    settle();
    const auto inSight = [scroll](QWidget *control) {
        return scroll->viewport()->rect().contains(
            QRect(control->mapTo(scroll->viewport(), QPoint()), control->size()));
    };

    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    back->setFocus(Qt::TabFocusReason);
    QTest::keyClick(back, Qt::Key_Tab);
    settle();
    ASSERT_EQ(QApplication::focusWidget(), buttons.front());
    EXPECT_TRUE(inSight(buttons.front())) << "Tab from the back arrow into the area";

    scroll->verticalScrollBar()->setValue(0);
    buttons[11]->setFocus(Qt::OtherFocusReason);
    settle();
    EXPECT_TRUE(inSight(buttons[11])) << "the keyboard given back after a redraw";
}
