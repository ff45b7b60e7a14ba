/*
 * Covers the select field and the button that opens a menu of actions. A click opens a menu whose
 * panel is reached through the control, and its entries are found by object name, sized and
 * clicked. The select hands the picked value to its callback, while the menu button runs the
 * entry's own action. The fixture has to settle after the opening click before the panel is
 * examined.
 */
#include "ui/design/fields/l_select.h"

#include "design_fixture.h"
#include "ui/design/overlay/l_menu.h"

#include <QTest>

using LSelects = DesignFixture;

namespace {

QList<LSelectOption> rates()
{
    // The last option has a value but an empty label, which the tests use for the case where a
    // match still has no text to show.
    return {{1600, QStringLiteral("IVA 16 %")}, {800, QStringLiteral("IVA 8 %")}, {0, QString()}};
}

} // namespace

TEST_F(LSelects, anUnknownValueOrAnEmptyLabelShowsTheHint)
{
    struct Row
    {
        const char *name;
        QVariant value;
        QString shown;
        bool hint;
    };
    // 5 is not among the options, while 0 is but has no label; both must fall back to the hint, so
    // finding the value is not enough.
    const Row rows[] = {{"known", 800, QStringLiteral("IVA 8 %"), false},
                        {"unknown", 5, QStringLiteral("Elige la tasa"), true},
                        {"empty label", 0, QStringLiteral("Elige la tasa"), true}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        LSelect select({.key = QStringLiteral("tasa"),
                        .value = row.value,
                        .options = rates(),
                        .onChanged = [](const QVariant &) {},
                        .hint = QStringLiteral("Elige la tasa")});
        EXPECT_EQ(select.shownText(), row.shown);
        EXPECT_EQ(select.showsHint(), row.hint);
    }
}

TEST_F(LSelects, entriesAreKeyedAndReportEvenTheChosenValue)
{
    QWidget *window = makeWindow({1280, 800});
    QVariantList picked;
    auto *select = new LSelect({.key = QStringLiteral("tasa"),
                                .value = 1600,
                                .options = rates(),
                                .onChanged = [&](const QVariant &value) { picked << value; },
                                .itemKey = [](const QVariant &value) -> std::optional<QString> {
                                    if (value.toInt() == 800) {
                                        return QStringLiteral("tasa-reducida");
                                    }
                                    return std::nullopt;
                                }},
                               window);
    select->setGeometry(20, 20, 300, select->sizeHint().height());
    select->show();
    EXPECT_EQ(select->height(), 46);
    QTest::mouseClick(select, Qt::LeftButton);
    settle();
    ASSERT_TRUE(select->menu().isOpen());
    QWidget *panel = select->menu().panel();
    auto *chosen = panel->findChild<LMenuEntry *>(QStringLiteral("select-item-1600"));
    ASSERT_NE(chosen, nullptr);
    EXPECT_NE(panel->findChild<QWidget *>(QStringLiteral("tasa-reducida")), nullptr);
    // The option without a label still gets its entry; only the closed field treats it as missing.
    EXPECT_NE(panel->findChild<QWidget *>(QStringLiteral("select-item-0")), nullptr);
    EXPECT_EQ(chosen->spec().labelStyle.weight, 700);
    // The field is 300 wide, so the entries come to 288.
    EXPECT_EQ(chosen->width(), 300 - 12) << "entries take the field's width less the menu's insets";
    QTest::mouseClick(chosen, Qt::LeftButton);
    settle();
    // 1600 was the value from the start, so this shows that picking the current choice is reported
    // as well and closes the menu.
    EXPECT_EQ(picked, QVariantList{1600});
    EXPECT_FALSE(select->menu().isOpen());
}

TEST_F(LSelects, aFieldThatHugsItsContentsHasEntriesAtLeast200Wide)
{
    QWidget *window = makeWindow({1280, 800});
    auto *select = new LSelect({.key = QStringLiteral("respaldos"),
                                .value = 3,
                                .options = {{3, QStringLiteral("3")}, {5, QStringLiteral("5")}},
                                .onChanged = [](const QVariant &) {}},
                               window);
    select->setHugsContents(true);
    // The size hint is taken after hugging is switched on, so that the field gets its narrow
    // width.
    select->resize(select->sizeHint());
    select->show();
    // This is a precondition of the test: were the field already 200 wide, the entry could reach
    // its minimum just by following it.
    EXPECT_LT(select->width(), 200);
    QTest::mouseClick(select, Qt::LeftButton);
    settle();
    EXPECT_GE(select->menu().panel()->findChild<LMenuEntry *>(QStringLiteral("select-item-5"))->width(), 200);
}

TEST_F(LSelects, anEmptyOptionListOpensAnEmptyMenu)
{
    QWidget *window = makeWindow({1280, 800});
    auto *select =
        new LSelect({.key = QStringLiteral("puerto"), .onChanged = [](const QVariant &) {}}, window);
    select->setGeometry(0, 0, 300, 46);
    select->show();
    QTest::mouseClick(select, Qt::LeftButton);
    settle();
    ASSERT_TRUE(select->menu().isOpen());
    EXPECT_TRUE(select->menu().panel()->findChildren<LMenuEntry *>().isEmpty());
    // The key goes to the top layer of the fixture's overlay, not to the select, since the open
    // menu is what has to answer Escape.
    QTest::keyClick(_overlay->topmost(), Qt::Key_Escape);
    EXPECT_FALSE(select->menu().isOpen());
}

TEST_F(LSelects, theMoreButtonOpensBelowItsEndAndIsDisabledWithoutItems)
{
    QWidget *window = makeWindow({1280, 800});
    int exported = 0;
    auto *more = new LMenuButton(
        {.items = {{QStringLiteral("exportar"), QStringLiteral("Exportar"), {}, [&] { ++exported; }}},
         .buttonKey = QStringLiteral("tabla-mas"),
         .tooltip = QStringLiteral("Más")},
        window);
    more->move(600, 100);
    more->resize(more->sizeHint());
    more->show();
    EXPECT_EQ(more->size(), QSize(40, 40));
    QTest::mouseClick(more, Qt::LeftButton);
    settle();
    QWidget *panel = more->menu().panel();
    ASSERT_NE(panel, nullptr);
    // The panel's right edge lines up with the button's: 600 + 40 = 640, less the panel's 220,
    // puts its left at 420. Its top is 6 below the button, at 100 + 40 + 6 = 146.
    EXPECT_EQ(panel->geometry().topLeft(), QPoint(640 - 220, 140 + 6));
    QTest::mouseClick(panel->findChild<QWidget *>(QStringLiteral("exportar")), Qt::LeftButton);
    EXPECT_EQ(exported, 1);
    auto *empty =
        new LMenuButton({.buttonKey = QStringLiteral("vacio"), .tooltip = QStringLiteral("Más")}, window);
    // No items were given, so the button is disabled from construction, before it is ever shown.
    EXPECT_FALSE(empty->isEnabled());
}
