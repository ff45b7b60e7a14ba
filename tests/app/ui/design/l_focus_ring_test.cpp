/*
 * Moves the focus through the pressable controls by keyboard and by mouse and checks when a focus
 * ring shows, asking LFocusRing and also reading the rendered pixels. The fixture puts a text
 * field ahead of the control under test and focuses it, so a single Tab lands on that control. One
 * shared list of factories feeds both the Tab test and the click test. The last two tests cover a
 * text field, which gets no ring, and an option card in a grid, where the ring's position matters
 * as well as its presence.
 */
#include "ui/design/tokens/l_focus_ring.h"

#include "design_fixture.h"
#include "render_alone.h"
#include "ui/design/buttons/l_buttons.h"
#include "ui/design/buttons/l_choice_chips.h"
#include "ui/design/frames/l_boot.h"
#include "ui/design/signal/l_signal_button.h"
#include "ui/design/table/l_row.h"

#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

namespace {

// Each channel may differ by at most 23, which leaves room for blended edges: a wanted 100 accepts
// 77 to 123. The alpha of the wanted colour is not compared; the seen pixel just has to be nearly
// opaque, so an unpainted transparent one does not match.
bool near(const QColor &seen, QRgb wanted)
{
    const QColor colour = QColor::fromRgba(wanted);
    return std::abs(seen.red() - colour.red()) < 24 && std::abs(seen.green() - colour.green()) < 24
           && std::abs(seen.blue() - colour.blue()) < 24 && seen.alpha() > 200;
}

// Whether the control shows the ring along the middle of its top edge: the accent on the edge
// and white just inside it.
bool ringPainted(QWidget *control)
{
    const QImage image = renderAlone(control);
    const int middle = image.width() / 2;
    // A control with a margin of its own carries the ring that far inside its edge.
    const auto *ring =
        control->findChild<QWidget *>(QStringLiteral("focus-ring"), Qt::FindDirectChildrenOnly);
    // Without a ring child the top row of the control is sampled, so the function also answers for
    // a control that has had no focus yet. With a ring at y 6 the rows read are 7 and 9.
    const int edge = ring != nullptr ? ring->y() : 0;
    // Both samples are needed: a control filled with the accent colour would pass the first one
    // with no ring at all, but cannot also be white two rows further in.
    return near(image.pixelColor(middle, edge + 1), LPalette::accent)
           && near(image.pixelColor(middle, edge + 3), LPalette::surface);
}

class FocusRings : public DesignFixture
{
protected:
    // A window with a text field first and the control after it, the focus in the field.
    QWidget *place(QWidget *control)
    {
        QWidget *window = makeWindow({480, 320});
        auto *column = new QVBoxLayout(window);
        // Every call builds another window and overwrites this pointer, so in the loops below it
        // refers to the field of the latest control.
        _start = new QLineEdit(window);
        column->addWidget(_start);
        column->addWidget(control);
        column->addStretch(1);
        // The application has a focus widget only while one of its windows is active, so the
        // activation is processed before the field asks for the focus. Otherwise tab() could find
        // no widget to send its key to.
        window->activateWindow();
        QApplication::processEvents();
        _start->setFocus(Qt::OtherFocusReason);
        QApplication::processEvents();
        return control;
    }

    void tab()
    {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QApplication::processEvents();
    }

    LFocusRing _ring;
    QLineEdit *_start = nullptr;
};

struct Control
{
    const char *name;
    // Builds a new widget on each call, because the layout in place() hands the widget over to
    // that call's window.
    std::function<QWidget *()> make;
};

std::vector<Control> pressableControls()
{
    // A callable that does nothing rather than no callable: the controls have a handler, yet
    // clicking them has no effect outside.
    const auto nothing = [] {};
    return {
        {"primary button",
         [=] { return new LPrimaryButton({.key = "b", .label = "Cobrar", .onPressed = nothing}); }},
        {"secondary button",
         [=] { return new LSecondaryButton({.key = "b", .label = "Volver", .onPressed = nothing}); }},
        {"link",
         [=] { return new LLinkButton({.key = "b", .label = "Dar de alta aquí", .onPressed = nothing}); }},
        {"boot button",
         [=] {
             return new LBootButton(
                 {.key = "b", .label = "Continuar", .onPressed = nothing, .tone = LBootButtonTone::primary});
         }},
        {"boot link",
         [=] {
             return new LBootButton(
                 {.key = "b", .label = "Dar de alta", .onPressed = nothing, .tone = LBootButtonTone::link});
         }},
        {"tile",
         [=] {
             LBootOptionSpec spec;
             spec.key = "b";
             spec.title = "Trabajar sin servidor";
             spec.onTap = nothing;
             return new LBootOption(spec);
         }},
        {"chip", [=] { return new LFilterPill({.key = "b", .label = "Negocio", .onTap = nothing}); }},
        {"row", [=] { return new LRow({.key = "b", .title = "Ticket 0001", .onTap = nothing}); }},
        {"signal button",
         [=] { return new SBtn({.key = "b", .label = QString("Quitar"), .onPressed = nothing}); }},
    };
}

} // namespace

TEST_F(FocusRings, tabReachesEveryPressableControlAndRingsIt)
{
    for (const Control &row : pressableControls()) {
        SCOPED_TRACE(row.name);
        QWidget *control = place(row.make());
        // A failed ASSERT leaves the whole test, so the controls after it in the list are not
        // tried; a failed EXPECT lets the loop go on.
        ASSERT_FALSE(ringPainted(control)) << "no ring before the focus comes";

        tab();

        ASSERT_EQ(QApplication::focusWidget(), control);
        EXPECT_TRUE(LFocusRing::isShownOn(control));
        EXPECT_TRUE(ringPainted(control));

        // Back to the field: the ring goes with the focus.
        QTest::keyClick(control, Qt::Key_Backtab, Qt::ShiftModifier);
        QApplication::processEvents();
        EXPECT_EQ(QApplication::focusWidget(), _start);
        EXPECT_FALSE(ringPainted(control));
    }
}

TEST_F(FocusRings, aClickOrATapLeavesNoRing)
{
    for (const Control &row : pressableControls()) {
        SCOPED_TRACE(row.name);
        QWidget *control = place(row.make());
        QTest::mouseClick(control, Qt::LeftButton, {}, QPoint(control->width() / 2, control->height() / 2));
        QApplication::processEvents();
        // Where the focus ends up after the click is left open; only the absence of the ring
        // counts.
        EXPECT_FALSE(LFocusRing::isShownOn(control));
        EXPECT_FALSE(ringPainted(control));
    }
}

TEST_F(FocusRings, aTextFieldDrawsItsOwnFocusAndGetsNoRing)
{
    auto *second = new QLineEdit;
    place(second);
    tab();
    // Without this check a Tab that never arrived would also give "no ring" and pass.
    ASSERT_EQ(QApplication::focusWidget(), second);
    EXPECT_FALSE(LFocusRing::isShownOn(second));
}

// Option cards let their halo's margin hang outside the grid that holds them; the ring stands on
// the card, whole inside the grid, and is the only one: the card draws none of its own.
TEST_F(FocusRings, aGridsOptionCardWearsOneRingWholeOnItsCard)
{
    const auto option = [](const char *key) {
        LBootOptionSpec spec;
        spec.key = QString::fromLatin1(key);
        spec.title = QStringLiteral("Abarrotes");
        spec.subtitle = QStringLiteral("Peso, fiado y mayoreo");
        spec.onTap = [] {};
        return new LBootOption(spec);
    };
    auto *first = option("giro-grocery");
    auto *grid = new LBootGrid({first, option("giro-stationery"), option("giro-pharmacy")}, 2);
    place(grid);
    QApplication::processEvents();
    tab();
    ASSERT_EQ(QApplication::focusWidget(), first);
    ASSERT_TRUE(LFocusRing::isShownOn(first));
    auto *ring = first->findChild<QWidget *>(QStringLiteral("focus-ring"), Qt::FindDirectChildrenOnly);
    ASSERT_NE(ring, nullptr);
    // The ring's corner is moved into the grid's coordinates, since its own geometry is relative
    // to the card. A ring starting at x -1 there would fail the check below.
    const QRect inGrid(ring->mapTo(grid, QPoint()), ring->size());
    EXPECT_TRUE(grid->rect().contains(inGrid))
        << "ring at " << inGrid.x() << "," << inGrid.y() << " in a grid from 0,0: cut at its edge";
    EXPECT_EQ(QRectF(ring->geometry()), first->cardRect());

    // With the ring hidden, accent colour found on the card's top edge can only come from the
    // card's own painting, while the card still has the focus.
    ring->hide();
    const QImage card = renderAlone(first);
    const int middle = card.width() / 2;
    const int top = int(first->cardRect().top());
    EXPECT_FALSE(near(card.pixelColor(middle, top + 1), LPalette::accent)) << "a second ring inside the card";
    ring->show();
    grid->window()->grab().save(QStringLiteral("/tmp/boot-option-focus.png"));
}
