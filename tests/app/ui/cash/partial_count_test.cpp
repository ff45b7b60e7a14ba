/*
 * Drives the partial count screen through its widgets against a register with an open shift, then
 * reads back what was stored. A partial count is kept beside the shift: it adds no event and
 * leaves the balance as it was. Once the shift is closed, the same factory gives a screen with a
 * notice and no record button.
 */
#include "cash_test_register.h"
#include "ui/cash/partial_count_screen.h"
#include "ui/design/tokens/l_text_label.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTest>

namespace {

// The key may name the line edit itself or a widget that holds one; the cast tells which.
void typeInto(QWidget &root, const QString &key, const QString &text)
{
    auto *holder = root.findChild<QWidget *>(key);
    ASSERT_NE(holder, nullptr) << key.toStdString();
    auto *input = qobject_cast<QLineEdit *>(holder);
    QTest::keyClicks(input != nullptr ? input : holder->findChild<QLineEdit *>(), text);
}

using PartialCountTest = CashRegisterFixture;

} // namespace

TEST_F(PartialCountTest, aPartialCountIsKeptWithoutTouchingTheShift)
{
    const qint64 eventsBefore = scalar("SELECT count(*) FROM events");
    std::unique_ptr<PartialCountScreen> screen(PartialCountScreen::forOpenShift(stores(), [] {}));
    screen->resize(1280, 800);
    screen->show();
    typeInto(*screen, QStringLiteral("pieza-bill-50000"), QStringLiteral("3"));
    typeInto(*screen, QStringLiteral("pieza-coin-1000"), QStringLiteral("2"));
    // 3 × 50000 + 2 × 1000 = 152000 counted; less the 50000 expected, 102000 cents are over.
    EXPECT_EQ(screen->findChild<LTextLabel *>(QStringLiteral("diferencia"))->text(),
              QStringLiteral("Sobran $1,020.00 MXN"));
    typeInto(*screen, QStringLiteral("nota-arqueo"), QStringLiteral("   "));
    QTest::mouseClick(screen->findChild<QAbstractButton *>(QStringLiteral("registrar-arqueo")),
                      Qt::LeftButton);
    QApplication::processEvents();

    // Sets the two counts a minute apart. They come back newest first, so index 0 below is the
    // second count.
    clock.advanceSeconds(60);
    typeInto(*screen, QStringLiteral("pieza-bill-50000"), QStringLiteral("1"));
    typeInto(*screen, QStringLiteral("nota-arqueo"), QStringLiteral("cambio al vecino"));
    screen->record();

    PartialCountRepository counts(reg->database());
    const std::vector<PartialCount> stored = counts.ofShift(shift.id);
    ASSERT_EQ(stored.size(), 2U);
    EXPECT_EQ(stored[0].counted, 50000) << "the grid started over after the first count";
    EXPECT_EQ(stored[0].note, QStringLiteral("cambio al vecino"));
    EXPECT_EQ(stored[1].counted, 152000);
    EXPECT_EQ(stored[1].expected, 50000);
    EXPECT_FALSE(stored[1].note.has_value()) << "a note of blanks is no note";
    EXPECT_EQ(scalar("SELECT count(*) FROM events"), eventsBefore);
    EXPECT_EQ(reg->shifts().balance(shift.id), 50000);
    EXPECT_EQ(screen->findChild<LTextLabel *>(QStringLiteral("arqueo-registrado"))->text(),
              QStringLiteral("Arqueo registrado. El turno sigue abierto."));
}

TEST_F(PartialCountTest, withoutAnOpenShiftThereIsNothingToCount)
{
    // The shift has to be closed before the screen is built, because the factory looks for an open
    // one.
    reg->shifts().close(shift.id, 50000);
    std::unique_ptr<PartialCountScreen> screen(PartialCountScreen::forOpenShift(stores(), [] {}));
    EXPECT_NE(screen->findChild<QWidget *>(QStringLiteral("arqueo-sin-turno")), nullptr);
    EXPECT_EQ(screen->findChild<QWidget *>(QStringLiteral("registrar-arqueo")), nullptr);
}
