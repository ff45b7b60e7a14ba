/*
 * Checks the button widgets at two levels. Clicks, keys, widths and enabled state are tested on
 * real widgets, while most colours, heights and font sizes are read from the look that
 * primaryButtonLook or secondaryButtonLook computes from a spec and a state, without building a
 * widget. Widgets are configured by a spec whose key becomes the object name that findChild looks
 * up and whose onPressed decides whether the button is live. Expected colours come from the
 * palette or tone tables, so a test states the rule that derives a colour rather than a copy of
 * the result.
 */
#include "ui/design/buttons/l_buttons.h"

#include "design_fixture.h"
#include "ui/design/tokens/l_icons.h"
#include "ui/design/tokens/l_key_hint.h"

#include <QHBoxLayout>
#include <QSignalSpy>
#include <QTest>

using LButtons = DesignFixture;

namespace {

// Goes through fromRgba because the QColor constructor that takes a QRgb ignores the alpha byte,
// and translucent values would then compare as opaque.
QColor rgba(QRgb value)
{
    return QColor::fromRgba(value);
}

// Compares the packed 8-bit channels. QColor's own == also compares the colour spec and 16-bit
// channels, so two colours that paint the same could count as different after an opacity
// calculation.
bool sameColour(const QColor &a, const QColor &b)
{
    return a.rgba() == b.rgba();
}

} // namespace

TEST_F(LButtons, aButtonWithoutAPressActionIgnoresClicksAndKeys)
{
    QWidget *window = makeWindow({400, 300});
    auto *row = new QHBoxLayout(window);
    // An empty std::function is the only thing that makes these buttons inert; no line here calls
    // setEnabled.
    const std::function<void()> none;
    QList<QAbstractButton *> buttons{
        new LPrimaryButton({.key = "primario", .label = "Guardar", .onPressed = none}),
        new LSecondaryButton({.key = "secundario", .label = "Cancelar", .onPressed = none}),
        new LBackButton({.key = "atras", .label = "Volver", .onPressed = none}),
        new LIconButton({.key = "icono", .icon = {.markup = LIcons::printer()}, .onPressed = none}),
        new LLinkButton({.key = "enlace", .label = "Ver más", .onPressed = none})};
    for (QAbstractButton *button : buttons) {
        // Adding to a layout that is installed on the window makes the window the parent, which
        // then owns and deletes the button.
        row->addWidget(button);
    }
    settle();
    for (const char *key : {"primario", "secundario", "atras", "icono", "enlace"}) {
        SCOPED_TRACE(key);
        auto *button = window->findChild<QAbstractButton *>(QString::fromLatin1(key));
        // Has to be an ASSERT: the lines below dereference the pointer, and a missing key should
        // fail the test rather than crash it.
        ASSERT_NE(button, nullptr);
        EXPECT_FALSE(button->isEnabled());
        EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
        // With no action there is no callback to count, so the spy watches the clicked signal
        // itself.
        QSignalSpy clicks(button, &QAbstractButton::clicked);
        QTest::mouseClick(button, Qt::LeftButton);
        QTest::keyClick(button, Qt::Key_Space);
        QTest::keyClick(button, Qt::Key_Return);
        EXPECT_EQ(clicks.count(), 0);
    }
}

TEST_F(LButtons, anEnabledButtonCallsItsActionOnClickSpaceAndEnter)
{
    QWidget *window = makeWindow({400, 300});
    // Captured by reference in the action, so it counts all three ways of pressing. The exact
    // total of 3 catches a key that does nothing as well as a press that fires twice.
    int presses = 0;
    auto *button =
        new LPrimaryButton({.key = "cobrar", .label = "Cobrar", .onPressed = [&] { ++presses; }}, window);
    button->show();
    button->setFocus();
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::keyClick(button, Qt::Key_Space);
    QTest::keyClick(button, Qt::Key_Return);
    EXPECT_EQ(presses, 3);
}

TEST_F(LButtons, aPrimaryButtonDimsItsFillAndLabelButNotItsIconOrKeyHint)
{
    for (const LButtonTone tone :
         {LButtonTone::charge, LButtonTone::blue, LButtonTone::navy, LButtonTone::danger}) {
        // Prints the tone's number when a check fails, since the loop runs the same expectations
        // for four tones.
        SCOPED_TRACE(int(tone));
        const LButtonToneColors colours = buttonToneColors(tone);
        const LPrimaryButtonSpec spec{.label = "Guardar", .tone = tone};
        const LButtonLook look = primaryButtonLook(spec, LButtonState::disabled);
        // A disabled primary fades each part by its own factor: 0.40 for the fill, 0.60 for the
        // label and 0.75 for the key hint, while the icon keeps the tone's label colour unchanged.
        EXPECT_TRUE(sameColour(look.fill, withOpacity(colours.fill, 0.40)));
        EXPECT_TRUE(sameColour(look.label, withOpacity(colours.label, 0.60)));
        EXPECT_TRUE(sameColour(look.icon, rgba(colours.label)));
        // The look carries only a base colour for the key hint; keyHintStyle turns it into the
        // colour painted, so the check has to go through both steps.
        EXPECT_TRUE(sameColour(keyHintStyle(look.keyHintColour).colour, withOpacity(colours.label, 0.75)));
    }
    // On a dark ground the expected values are fixed, white at 0.12 and one set label colour,
    // instead of being derived from a tone.
    const LButtonLook dark = primaryButtonLook({.label = "Guardar", .onDark = true}, LButtonState::disabled);
    EXPECT_TRUE(sameColour(dark.fill, withOpacity(0xFFFFFFFF, 0.12)));
    EXPECT_TRUE(sameColour(dark.label, rgba(0xFF7E94BC)));
}

TEST_F(LButtons, primaryOverlaysFollowTheState)
{
    const LPrimaryButtonSpec spec{.label = "Guardar", .tone = LButtonTone::charge};
    const QColor label = rgba(LPalette::onCharge);
    // Only the alpha is compared, because the other channels of a fully transparent overlay have
    // no visible effect.
    EXPECT_EQ(primaryButtonLook(spec, LButtonState::idle).overlay.alpha(), 0);
    EXPECT_TRUE(sameColour(primaryButtonLook(spec, LButtonState::hovered).overlay, withOpacity(label, 0.08)));
    // Focus and hover share the 0.08 tint of the label colour, so keyboard users see the same
    // highlight as mouse users; pressing raises it to 0.18.
    EXPECT_TRUE(sameColour(primaryButtonLook(spec, LButtonState::focused).overlay, withOpacity(label, 0.08)));
    EXPECT_TRUE(sameColour(primaryButtonLook(spec, LButtonState::pressed).overlay, withOpacity(label, 0.18)));
}

TEST_F(LButtons, secondaryColoursTakeTheFirstMatchingVariant)
{
    struct Row
    {
        const char *name;
        LSecondaryButtonSpec spec;
        QColor label, fill;
        int weight;
    };
    // Colours are chosen in the order on dark, danger, accent, plain. The weight follows accent
    // alone: danger with accent takes the danger colours yet keeps 800, while danger by itself
    // stays at 600.
    const Row rows[] = {
        {"plain", {.label = "x"}, rgba(LPalette::ink), rgba(LPalette::quietFill), 600},
        {"accent", {.label = "x", .accent = true}, rgba(LPalette::accent), rgba(LPalette::accentFill), 800},
        {"danger", {.label = "x", .danger = true}, rgba(LPalette::danger), rgba(LPalette::dangerFill), 600},
        {"danger and accent",
         {.label = "x", .accent = true, .danger = true},
         rgba(LPalette::danger),
         rgba(LPalette::dangerFill),
         800},
        {"on dark wins",
         {.label = "x", .accent = true, .danger = true, .onDark = true},
         rgba(LPalette::secondaryOnDark),
         withOpacity(0xFFFFFFFF, 0.08),
         800},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const LButtonLook look = secondaryButtonLook(row.spec, LButtonState::idle);
        EXPECT_TRUE(sameColour(look.label, row.label));
        EXPECT_TRUE(sameColour(look.fill, row.fill));
        EXPECT_EQ(look.labelStyle.weight, row.weight);
        EXPECT_EQ(look.labelStyle.figures, LFigures::tabular);
    }
}

// Unlike a disabled primary, the fill and icon here stay at the accent colours and only the label
// changes.
TEST_F(LButtons, aDisabledSecondaryKeepsItsFillAndIconAndGreysItsLabel)
{
    const LButtonLook look =
        secondaryButtonLook({.label = "Cancelar", .accent = true}, LButtonState::disabled);
    EXPECT_TRUE(sameColour(look.fill, rgba(LPalette::accentFill)));
    EXPECT_TRUE(sameColour(look.label, rgba(LPalette::faint)));
    EXPECT_TRUE(sameColour(look.icon, rgba(LPalette::accent)));
    const LButtonLook dark =
        secondaryButtonLook({.label = "Cancelar", .onDark = true}, LButtonState::disabled);
    // On a dark ground the label is its usual colour at half opacity, not the faint grey used
    // elsewhere.
    EXPECT_TRUE(sameColour(dark.label, withOpacity(LPalette::secondaryOnDark, 0.5)));
}

TEST_F(LButtons, heightAndFontSizeRulesLetTheExplicitValueWin)
{
    struct Row
    {
        const char *name;
        LSecondaryButtonSpec spec;
        qreal height, fontSize;
    };
    // An explicit value beats on dark, which beats compact. The third row sets both flags and gets
    // 54 and 14.5 rather than 40 and 13.5; the last one sets everything and gets its own 36 and
    // 12. Designated initialisers must follow the declaration order of the spec's members.
    const Row rows[] = {
        {"default", {.label = "x"}, 44, 14},
        {"compact", {.label = "x", .compact = true}, 40, 13.5},
        {"on dark", {.label = "x", .compact = true, .onDark = true}, 54, 14.5},
        {"explicit wins",
         {.label = "x", .height = 36, .compact = true, .fontSize = 12, .onDark = true},
         36,
         12},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const LButtonLook look = secondaryButtonLook(row.spec, LButtonState::idle);
        EXPECT_EQ(look.height, row.height);
        EXPECT_EQ(look.labelStyle.size, row.fontSize);
    }
    EXPECT_EQ(primaryButtonLook({.label = "x", .compact = true}, LButtonState::idle).height, 40);
    EXPECT_EQ(primaryButtonLook({.label = "x", .height = 58, .compact = true}, LButtonState::idle).height,
              58);
    // Compact also narrows the primary's side inset, from 16 to 14.
    EXPECT_EQ(primaryButtonLook({.label = "x", .compact = true}, LButtonState::idle).sideInset, 14);
    EXPECT_EQ(primaryButtonLook({.label = "x"}, LButtonState::idle).sideInset, 16);
}

TEST_F(LButtons, fullWidthStretchesWhileOtherwiseTheButtonIsAsWideAsItsContent)
{
    QWidget *window = makeWindow({600, 200});
    auto *row = new QHBoxLayout(window);
    auto *wide =
        new LPrimaryButton({.key = "ancho", .label = "Cobrar", .onPressed = [] {}, .fullWidth = true});
    auto *narrow = new LSecondaryButton({.key = "angosto", .label = "Cancelar", .onPressed = [] {}});
    row->addWidget(narrow);
    row->addWidget(wide);
    settle();
    // The secondary is held at exactly its hint, so the spare width of the 600 pixel window goes
    // to the full-width button. The margin of 200 below is wide enough that rounding or spacing
    // cannot satisfy it.
    EXPECT_EQ(narrow->width(), narrow->sizeHint().width());
    EXPECT_GT(wide->width(), wide->sizeHint().width() + 200);
}

TEST_F(LButtons, aLongLabelShrinksWhileIconAndKeyHintStayWhole)
{
    auto *button =
        new LPrimaryButton({.label = QStringLiteral("Una etiqueta larguísima que no cabe en el botón"),
                            .onPressed = [] {},
                            .keyHint = QStringLiteral("F12"),
                            .icon = {.markup = LIcons::check()}});
    // The button has no parent, so this pointer is its only owner.
    std::unique_ptr<QWidget> owner(button);
    const LButtonLook look = button->look();
    const qreal hint = naturalTextWidth(QStringLiteral("F12"), keyHintStyle(look.keyHintColour));
    // The label adds nothing to the minimum, which is how it can shrink while the rest stays
    // whole. A hint 20.3 wide would give 16 + 8 + 9 + 20.3 + 32 = 85.3, rounded up to 86 so that
    // no fraction is cut off.
    EXPECT_EQ(button->minimumSizeHint().width(), qCeil(16 + 8 + 9 + hint + 2 * 16));
    EXPECT_GT(button->sizeHint().width(), button->minimumSizeHint().width() + 200);
}

TEST_F(LButtons, anIconButtonWithoutActionIsGreyAndDisabledForAccessibility)
{
    LIconButton idle({.icon = {.markup = LIcons::printer()}, .onPressed = [] {}});
    LIconButton coloured(
        {.icon = {.markup = LIcons::printer()}, .onPressed = [] {}, .colour = rgba(LPalette::danger)});
    // Leaving onPressed out counts as having no action, and the faint colour then overrides even
    // an explicit one.
    LIconButton inert(
        {.icon = {.markup = LIcons::printer()}, .colour = rgba(LPalette::danger), .round = true});
    EXPECT_TRUE(sameColour(idle.iconColour(), rgba(LPalette::secondaryText)));
    EXPECT_TRUE(sameColour(coloured.iconColour(), rgba(LPalette::danger)));
    EXPECT_TRUE(sameColour(inert.iconColour(), rgba(LPalette::faint)));
    EXPECT_FALSE(inert.isEnabled());
    EXPECT_EQ(inert.size(), QSize(40, 40));
}

TEST_F(LButtons, aLinkButtonWithoutActionIsFaint)
{
    LLinkButton live({.label = "Ver", .onPressed = [] {}, .colour = rgba(LPalette::accent)});
    // Same rule as for the icon button: without an action the requested colour gives way to faint.
    LLinkButton dead({.label = "Ver", .colour = rgba(LPalette::accent)});
    EXPECT_TRUE(sameColour(live.labelColour(), rgba(LPalette::accent)));
    EXPECT_TRUE(sameColour(dead.labelColour(), rgba(LPalette::faint)));
}
