/*
 * Checks the boot pages' frame, footer, buttons, steps, option cards and grid, often at widths
 * just either side of a layout breakpoint. Small helpers supply a seven-step list, a footer at a
 * chosen step and a search for visible label text. Tests of the frame and footer place them in a
 * fixture window, call settle() so that the layout reaches its final width, and then find parts by
 * object name. Others draw a widget into an image and read its pixels, which ties them to the
 * palette and to fixed insets inside the widget.
 */
#include "ui/design/frames/l_boot.h"

#include "design_fixture.h"
#include "ui/design/tokens/l_icons.h"
#include "ui/design/tokens/l_text_label.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace {

// Titles count from 1 while step indexes and the "paso-N" object names count from 0, so current
// step 2 is the one titled "Paso 3".
QList<LBootStep> sevenSteps()
{
    QList<LBootStep> steps;
    for (int i = 0; i < 7; ++i) {
        steps << LBootStep{LIcons::check(), QStringLiteral("Paso %1").arg(i + 1)};
    }
    return steps;
}

// The default onBack is a callable that does nothing, which still gives a working back button;
// passing {} gives an empty std::function, which disables it. The footer has no parent yet, so the
// caller must hand it to a frame or layout, or delete it.
LBootFooter *footer(
    int current, bool final, std::function<void()> onBack = [] {})
{
    return new LBootFooter({.onBack = std::move(onBack),
                            .onNext = [] {},
                            .stepCount = 7,
                            .currentStep = current,
                            .nextLabel = QStringLiteral("Siguiente"),
                            .final = final,
                            .nextKey = QStringLiteral("siguiente-paso")});
}

// isVisibleTo(root) asks whether the label would show if root did, so a label inside a hidden part
// is skipped even when its text matches exactly.
bool hasText(QWidget *root, const QString &text)
{
    for (LTextLabel *label : root->findChildren<LTextLabel *>()) {
        if (label->text() == text && label->isVisibleTo(root)) {
            return true;
        }
    }
    return false;
}

} // namespace

using LBoot = DesignFixture;

TEST_F(LBoot, theWideLayoutStartsAtAThousandPixels)
{
    struct Row
    {
        int width;
        bool wide;
    };
    for (const Row row : {Row{999, false}, Row{1000, true}}) {
        SCOPED_TRACE(row.width);
        QWidget *window = makeWindow({row.width, 760});
        auto *layout = new QVBoxLayout(window);
        // Default margins would make the frame narrower than the window, and the 999 and 1000
        // cases would no longer meet the breakpoint exactly.
        layout->setContentsMargins(0, 0, 0, 0);
        auto *frame = new LBootFrame(
            {.sideItems = {new LBootSteps(sevenSteps(), 2, QStringLiteral("Configuración inicial"))},
             .content = new LBootHeading(QStringLiteral("Paso 3 de 7"), QStringLiteral("Tu negocio"),
                                         QStringLiteral("Así aparece en tus tickets.")),
             .footer = footer(2, false),
             .phoneTitle = QStringLiteral("Configuración inicial"),
             .bootVersionText = QStringLiteral("0.6.1"),
             .contentWidth = 520});
        layout->addWidget(frame);
        settle();
        EXPECT_EQ(frame->isWide(), row.wide);
        // findChild sees hidden widgets too, so these two lines require that the side panel and
        // the top bar never exist together.
        EXPECT_EQ(frame->findChild<QWidget *>(QStringLiteral("boot-side")) != nullptr, row.wide);
        EXPECT_EQ(frame->findChild<QWidget *>(QStringLiteral("boot-top-bar")) != nullptr, !row.wide);
        // The step row must be found at both widths, since the result is dereferenced unchecked;
        // in the narrow layout it exists but isn't visible.
        EXPECT_EQ(frame->findChild<QWidget *>(QStringLiteral("paso-2"))->isVisibleTo(frame), row.wide);
        EXPECT_TRUE(hasText(frame, QStringLiteral("Versión 0.6.1")));
        auto *back = frame->findChild<LBootButton *>(QStringLiteral("boot-atras"));
        EXPECT_EQ(back->spec().keyHint.has_value(), row.wide);
        auto *next = frame->findChild<LBootButton *>(QStringLiteral("siguiente-paso"));
        // value_or lets the narrow layout pass with either no hint or an empty one, whereas the
        // back button above must have no hint at all.
        EXPECT_EQ(next->spec().keyHint.value_or(QString()), row.wide ? QStringLiteral("Enter") : QString());
    }
}

TEST_F(LBoot, theFooterShowsProgressOnceItsInnerWidthReaches640)
{
    struct Row
    {
        int window;
        bool progress;
        qreal nextMinWidth;
    };
    // The main column is the window less the 360 side panel; the footer's inner width is that less 96.
    for (const Row row : {Row{1000, false, 0}, Row{1095, false, 0}, Row{1096, true, 200}}) {
        SCOPED_TRACE(row.window);
        QWidget *window = makeWindow({row.window, 760});
        auto *layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *frame = new LBootFrame({.content = new QWidget,
                                      .footer = footer(2, false),
                                      .phoneTitle = QStringLiteral("Configuración"),
                                      .contentWidth = 520});
        layout->addWidget(frame);
        settle();
        auto *bar = frame->findChild<LBootFooter *>();
        // 1095 - 360 - 96 is 639, one short of the threshold, and 1096 gives exactly 640, which
        // already counts. Each width is at least 1000, so the side panel is there to be
        // subtracted.
        EXPECT_EQ(bar->innerWidth(), row.window - 360 - 96);
        EXPECT_EQ(bar->showsProgress(), row.progress);
        EXPECT_EQ(frame->findChild<LBootButton *>(QStringLiteral("siguiente-paso"))->spec().minWidth,
                  row.nextMinWidth);
        if (row.progress) {
            int blue = 0;
            for (int i = 0; i < 7; ++i) {
                // Each true adds 1. The current step counts as done along with the earlier ones,
                // so current step 2 gives steps 0, 1 and 2, three in all.
                blue += frame->findChild<QWidget *>(QStringLiteral("boot-progress-%1").arg(i))
                            ->property("done")
                            .toBool();
            }
            EXPECT_EQ(blue, 3);
        }
    }
}

// The footer's buttons are there before it knows its width, and stay the same controls as its width
// changes what it shows: a button that holds the keyboard keeps it, and a page drawn anew can hand
// the keyboard to its namesake at once.
TEST_F(LBoot, theFootersButtonsStandFromTheStartAndKeepTheKeyboardAcrossWidths)
{
    // This footer is never shown, resized or given a parent, so the buttons can only come from its
    // constructor, and it has to be deleted by hand.
    LBootFooter *unsized = footer(2, false);
    EXPECT_NE(unsized->findChild<LBootButton *>(QStringLiteral("boot-atras")), nullptr);
    EXPECT_NE(unsized->findChild<LBootButton *>(QStringLiteral("siguiente-paso")), nullptr);
    delete unsized;

    QWidget *window = makeWindow({1280, 760});
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    LBootFooter *bar = footer(2, false);
    layout->addWidget(bar);
    settle();
    for (const QString &key : {QStringLiteral("boot-atras"), QStringLiteral("siguiente-paso")}) {
        SCOPED_TRACE(key.toStdString());
        // The previous key's pass ended at 800, so each key starts again from the wide window
        // before its button takes the focus.
        resizeWindow({1280, 760});
        settle();
        auto *held = bar->findChild<LBootButton *>(key);
        ASSERT_NE(held, nullptr);
        held->setFocus(Qt::TabFocusReason);
        // From the widths that show the progress to those without it, the narrow ones, and back.
        for (const int width : {700, 1280, 800}) {
            SCOPED_TRACE(width);
            resizeWindow({width, 760});
            settle();
            // Comparing pointers rather than names matters: a rebuilt button with the same object
            // name would pass a name check although the original had lost the keyboard.
            EXPECT_EQ(QApplication::focusWidget(), held);
            EXPECT_EQ(bar->findChild<LBootButton *>(key), held);
        }
    }
}

// The progress is drawn only where its layout has placed it: drawn while it waited to be shown at
// its first place, a stray step stayed painted at the footer's top left corner.
TEST_F(LBoot, theFooterDrawsNoStepOfItsProgressBeforeItIsInPlace)
{
    QWidget *window = makeWindow({1280, 760});
    // At step 5 of 6 every step is done, so a step painted in the corner would carry the accent
    // color that the pixel check looks for. The bar is a plain child of the window, outside any
    // layout, so its width changes only through the resize() below.
    auto *bar = new LBootFooter({.onBack = [] {},
                                 .onNext = [] {},
                                 .stepCount = 6,
                                 .currentStep = 5,
                                 .nextLabel = QStringLiteral("Empezar a vender"),
                                 .final = true,
                                 .nextKey = QStringLiteral("siguiente-paso")},
                                window);
    bar->show();
    settle();
    // The width that shows the progress arrives and the footer is painted at once, before the
    // progress it makes is shown in its place; what the screen keeps is read after the next turns.
    bar->resize(920, 77);
    // repaint() paints before returning. update() would only queue the paint for settle(), by
    // which time the progress could already be in place and the moment under test would be gone.
    bar->repaint();
    settle();
    // The screen is read instead of calling grab() on the bar, because grab() renders the widget
    // afresh and would not show a stray pixel left over from an earlier paint.
    const QImage onScreen = QGuiApplication::primaryScreen()->grabWindow(window->winId()).toImage();
    EXPECT_NE(onScreen.pixelColor(bar->mapTo(window, QPoint(10, 2))), QColor::fromRgba(LPalette::accent))
        << "a step drawn out of place";
    // Without this the check above could pass simply because no progress was made at all.
    ASSERT_TRUE(bar->showsProgress());
    auto *first = bar->findChild<QWidget *>(QStringLiteral("boot-progress-0"));
    ASSERT_NE(first, nullptr);
    const QPoint middle = first->mapTo(bar, first->rect().center());
    EXPECT_EQ(bar->grab().toImage().pixelColor(middle), QColor::fromRgba(LPalette::accent))
        << "the step in its place";
}

TEST_F(LBoot, noVersionLineWithoutAVersion)
{
    // A first argument replaces the whole line, so "Caja 2" appears without the "Versión" prefix
    // and the version number is dropped. With neither argument the result is nullopt, not an empty
    // string.
    EXPECT_FALSE(bootVersionLine(std::nullopt, std::nullopt).has_value());
    EXPECT_EQ(bootVersionLine(std::nullopt, QStringLiteral("0.6.1")), QStringLiteral("Versión 0.6.1"));
    EXPECT_EQ(bootVersionLine(QStringLiteral("Caja 2"), QStringLiteral("0.6.1")), QStringLiteral("Caja 2"));
    // One width on each side of the 1000 breakpoint, so that neither layout leaves an empty
    // version widget behind.
    for (const int width : {800, 1200}) {
        SCOPED_TRACE(width);
        QWidget *window = makeWindow({width, 700});
        auto *layout = new QVBoxLayout(window);
        auto *frame = new LBootFrame(
            {.content = new QWidget, .phoneTitle = QStringLiteral("Caja"), .contentWidth = 400});
        layout->addWidget(frame);
        settle();
        EXPECT_EQ(frame->findChild<QWidget *>(QStringLiteral("boot-version")), nullptr);
    }
}

TEST_F(LBoot, aFooterWithoutBackDimsItAndTheFinalStepTurnsGreen)
{
    QWidget *window = makeWindow({1200, 760});
    auto *layout = new QVBoxLayout(window);
    // Index 6 is the last of seven steps. The explicit {} overrides the helper's default callback
    // with an empty function, which is what disables the back button.
    auto *bar = footer(6, true, {});
    layout->addWidget(bar);
    settle();
    auto *back = bar->findChild<LBootButton *>(QStringLiteral("boot-atras"));
    EXPECT_FALSE(back->isEnabled());
    EXPECT_EQ(back->focusPolicy(), Qt::NoFocus);
    // The spy listens to the button's own signal, so a click that got through would be counted
    // even though there is no callback to run.
    QSignalSpy clicks(back, &QAbstractButton::clicked);
    QTest::mouseClick(back, Qt::LeftButton);
    EXPECT_EQ(clicks.count(), 0);
    EXPECT_EQ(bar->findChild<LBootButton *>(QStringLiteral("siguiente-paso"))->spec().tone,
              LBootButtonTone::charge);
}

TEST_F(LBoot, bootButtonMetricsFollowItsHeight)
{
    struct Row
    {
        qreal height;
        LBootButtonTone tone;
        qreal padding, labelSize, iconGap;
    };
    // Height doesn't decide everything: at 48 the primary button has 20 of side padding but the
    // link only 12. The label is 13 at heights 36 and 40 and 14 at 48, while the icon gap is 6 at
    // 36 and 10 in the taller rows.
    const Row rows[] = {{36, LBootButtonTone::plain, 10, 13, 6},
                        {48, LBootButtonTone::primary, 20, 14, 10},
                        {40, LBootButtonTone::charge, 20, 13, 10},
                        {48, LBootButtonTone::link, 12, 14, 10}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.height);
        LBootButton button({.label = "Entrar", .onPressed = [] {}, .tone = row.tone, .height = row.height});
        EXPECT_EQ(button.sidePadding(), row.padding);
        EXPECT_EQ(button.labelSize(), row.labelSize);
        EXPECT_EQ(button.iconGap(), row.iconGap);
        EXPECT_EQ(button.sizeHint().height(), int(row.height));
    }
    // The short label needs less room than this, so the width must come from minWidth.
    EXPECT_EQ(LBootButton({.label = "Ok", .onPressed = [] {}, .minWidth = 200}).sizeHint().width(), 200);
}

TEST_F(LBoot, theStepsHighlightTheCurrentAndTickTheEarlierOnes)
{
    LBootSteps steps(sevenSteps(), 2, QStringLiteral("Configuración inicial"));
    steps.resize(360, steps.sizeHint().height());
    // The picture is taken once, after the resize; the lambdas below find rows by their live
    // positions and read this same image, so nothing may move in between.
    const QImage image = steps.grab().toImage();
    const auto rowAt = [&](int index) {
        return steps.findChild<QWidget *>(QStringLiteral("paso-%1").arg(index));
    };
    const auto tickDrawn = [&](int index) {
        QWidget *row = rowAt(index);
        // The tick is a 16 pixel square ending 36 from the right edge, so it starts at 360 - 36 -
        // 16 = 308. The offset of 13 centers it in a 42 high row: (42 - 16) / 2.
        const QRect tick(row->x() + 360 - 36 - 16, row->y() + 13, 16, 16);
        for (int y = tick.top(); y <= tick.bottom(); ++y) {
            for (int x = tick.left(); x <= tick.right(); ++x) {
                // Only a clearly blue pixel counts. White fails because its red is 255, and the
                // current row's background, 0x272B33, fails because its blue is 51.
                if (image.pixelColor(x, y).blue() > 200 && image.pixelColor(x, y).red() < 180) {
                    return true;
                }
            }
        }
        return false;
    };
    EXPECT_TRUE(tickDrawn(0));
    EXPECT_TRUE(tickDrawn(1));
    EXPECT_FALSE(tickDrawn(2));
    EXPECT_FALSE(tickDrawn(3));
    const QWidget *current = rowAt(2);
    // One pixel in from the left edge, the current row carries an accent strip. The next check
    // reads the row's plain background, 2 pixels from the top to keep clear of the text.
    EXPECT_EQ(image.pixelColor(current->x() + 1, current->y() + 20).rgb(),
              QColor::fromRgba(LPalette::accent).rgb());
    EXPECT_EQ(image.pixelColor(current->x() + 200, current->y() + 2).rgb(), QColor(0xFF272B33).rgb());
    EXPECT_EQ(current->height(), 42);
}

TEST_F(LBoot, anOptionShowsItsCodeBeforeItsIcon)
{
    const auto tileInk = [](const LBootOptionSpec &spec) {
        LBootOption option(spec);
        option.resize(326, 82);
        const QImage image = option.grab().toImage();
        int dark = 0;
        // The sampled square is 40 by 40 pixels, x from 17 to 56 and y from 21 to 60. Taking 3
        // pixels off the top and bottom leaves a card 76 high, and (76 - 40) / 2 gives the 18.
        for (int y = 3 + 18; y < 3 + 58; ++y) {
            for (int x = 3 + 14; x < 3 + 54; ++x) {
                dark += image.pixelColor(x, y).lightness() < 160;
            }
        }
        return dark;
    };
    const int withCode = tileInk({.title = "Pesos", .icon = LIcons::tag(), .code = QStringLiteral("MXN")});
    const int withIcon = tileInk({.title = "Pesos", .icon = LIcons::tag()});
    const int empty = tileInk({.title = "Pesos"});
    // A tile with neither code nor icon must count nothing, which shows that its background adds
    // no dark pixels to the other two counts.
    EXPECT_EQ(empty, 0);
    EXPECT_GT(withCode, 0);
    EXPECT_GT(withIcon, 0);
    // The first spec has both a code and the same icon as the second, so equal counts would
    // suggest that the icon was drawn and the code ignored.
    EXPECT_NE(withCode, withIcon);
}

TEST_F(LBoot, aGridUsesItsColumnsFrom520)
{
    struct Row
    {
        int width, columns;
        qreal cell;
    };
    // At 520 two columns share the width with a gap of 10 between them: (520 - 10) / 2 = 255. At
    // 519 a single cell takes it all.
    for (const Row row : {Row{519, 1, 519}, Row{520, 2, 255}}) {
        SCOPED_TRACE(row.width);
        auto *first = new LBootOption({.key = "uno", .title = "Uno", .onTap = [] {}});
        auto *second = new LBootOption({.key = "dos", .title = "Dos", .onTap = [] {}});
        LBootGrid grid({first, second}, 2);
        // The height depends on the column count, so it has to be asked for at the very width
        // being set.
        grid.resize(row.width, grid.heightForWidth(row.width));
        grid.show();
        EXPECT_EQ(grid.columnsFor(row.width), row.columns);
        EXPECT_EQ(grid.cellWidth(row.width), row.cell);
        EXPECT_EQ(first->cardRect().width(), row.cell);
        // The two cards share a top edge exactly when there are two columns; with one column the
        // second must stand lower.
        EXPECT_EQ(second->y() == first->y(), row.columns == 2);
    }
}

// Arrows move over the cards as they stand: Down goes to the card below, not to the next one in
// reading order; a short last row is reached from any column; past the grid's edge an arrow goes on
// through the page's order as Tab does.
TEST_F(LBoot, arrowsMoveToTheCardThatStandsThatWay)
{
    QWidget *window = makeWindow({700, 500});
    auto *layout = new QVBoxLayout(window);
    QList<QWidget *> cards;
    // Each key doubles as the card's object name, which the lookups by name below rely on.
    for (const char *key : {"a", "b", "c", "d", "e"}) {
        cards << new LBootOption(
            {.key = QString::fromLatin1(key), .title = QString::fromLatin1(key), .onTap = [] {}});
    }
    auto *after = new QPushButton(QStringLiteral("Después"));
    after->setObjectName(QStringLiteral("despues"));
    // The 700 window less its margins is still above 520, so the cards stand in two columns as a
    // b, c d and a lone e under c.
    layout->addWidget(new LBootGrid(cards, 2));
    layout->addWidget(after);
    settle();
    struct Row
    {
        const char *from;
        Qt::Key key;
        const char *to;
    };
    // Nothing stands directly under d, so Down falls to e, the short row's only card. From e, Up
    // returns to c, not d, and Down leaves the grid for the button after it.
    const Row rows[] = {{"a", Qt::Key_Right, "b"}, {"b", Qt::Key_Down, "d"}, {"d", Qt::Key_Left, "c"},
                        {"c", Qt::Key_Up, "a"},    {"a", Qt::Key_Down, "c"}, {"d", Qt::Key_Down, "e"},
                        {"b", Qt::Key_Left, "a"},  {"e", Qt::Key_Up, "c"},   {"e", Qt::Key_Down, "despues"}};
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.from) + " " + std::to_string(row.key));
        QWidget *from = window->findChild<QWidget *>(QString::fromLatin1(row.from));
        // Each row sets its own starting card, so the rows don't depend on where the previous one
        // left the focus.
        from->setFocus(Qt::TabFocusReason);
        QTest::keyClick(from, row.key);
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        EXPECT_EQ(QApplication::focusWidget()->objectName(), QString::fromLatin1(row.to));
    }
}

TEST_F(LBoot, theKeyHandlerReceivesThePagesKeys)
{
    QWidget *window = makeWindow({1200, 760});
    auto *layout = new QVBoxLayout(window);
    QList<int> keys;
    auto *frame = new LBootFrame({.content = new QWidget,
                                  .phoneTitle = QStringLiteral("Caja"),
                                  .contentWidth = 400,
                                  .keyHandler = [&](QKeyEvent *event) {
                                      // keyClick sends a press and a release; recording presses
                                      // alone keeps a release from listing the same key twice.
                                      if (event->type() == QEvent::KeyPress) {
                                          keys << event->key();
                                      }
                                      // The answer differs by key, true for Return and false for
                                      // Escape, yet both must have reached the handler, in the
                                      // order they were pressed.
                                      return event->key() == Qt::Key_Return;
                                  }});
    layout->addWidget(frame);
    settle();
    // Nothing here calls setFocus, so the frame must have taken the keyboard by itself once shown.
    EXPECT_TRUE(frame->hasFocus());
    QTest::keyClick(frame, Qt::Key_Return);
    QTest::keyClick(frame, Qt::Key_Escape);
    EXPECT_EQ(keys, (QList<int>{Qt::Key_Return, Qt::Key_Escape}));
}
