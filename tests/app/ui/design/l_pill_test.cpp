/*
 * Checks the values that avatars, tags, pills and labels work out from their text and tone:
 * initials, a stable hash, the leading element, insets, colours and capitals. The widgets are
 * built without a window and are never shown; their accessors are asked directly.
 */
#include "ui/design/buttons/l_pill.h"

#include "design_fixture.h"
#include "ui/design/tokens/l_icons.h"

#include <QProcess>

TEST(LAvatar, initialsAreTheFirstUserPerceivedCharacters)
{
    struct Row
    {
        const char *name, *initials;
    };
    // Two or more words give the first character of the first two, so a third word is ignored; a
    // single word gives its own first two characters. Empty or blank names give a question mark.
    const Row rows[] = {
        {"", "?"},
        {"   ", "?"},
        {"ana", "AN"},
        {"  ana   lópez  ", "AL"},
        {"Ana López Pérez", "AL"},
        {"Élodie", "ÉL"},
        // A letter with a combining accent is one character.
        {"E\xCC\x81lodie Zo\xC3\xAB", "E\xCC\x81Z"},
        // So is an emoji made of several code points.
        {"\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x8D\xB3 chef", "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x8D\xB3"
                                                              "C"},
        {"\xF0\x9F\x98\x80\xF0\x9F\x98\x81\xF0\x9F\x98\x82", "\xF0\x9F\x98\x80\xF0\x9F\x98\x81"}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(LAvatar::initialsOf(QString::fromUtf8(row.name)), QString::fromUtf8(row.initials));
    }
}

TEST(LAvatar, theToneComesFromAHashThatIsTheSameInEveryProcess)
{
    // FNV-1a over UTF-16 code units: fixed values, whatever the process's hash seed.
    EXPECT_EQ(LAvatar::stableHash(QString()), 2166136261u);
    // One step of the hash: the starting value above, xor 0x61, times 16777619, kept to 32 bits.
    EXPECT_EQ(LAvatar::stableHash(QStringLiteral("a")), 0xE40C292Cu);
    const QStringList names{QStringLiteral("Ana López"), QStringLiteral("Beto"), QStringLiteral("Carla"),
                            QStringLiteral(" Ana López")};
    QSet<LTone> tones;
    for (const QString &name : names) {
        EXPECT_EQ(LAvatar::toneOf(name), LAvatar::toneOf(QString(name)));
        tones.insert(LAvatar::toneOf(name));
    }
    EXPECT_EQ(LAvatar(QStringLiteral("Ana López"), 38).tone(),
              LAvatar(QStringLiteral("Ana López"), 38).tone());
    // Different names may share a tone, so only more than one tone among them is required.
    EXPECT_GT(tones.size(), 1) << "different names spread over the tones";
}

TEST(LTagBox, leadingPartsAndColoursFollowTheTone)
{
    auto *control = new QWidget;
    control->setFixedSize(10, 10);
    // A QPointer turns null when its widget is destroyed, which is how the deletion is seen; the
    // plain pointer must not be used after the pill is built.
    QPointer<QWidget> given(control);
    LPill dotted(QStringLiteral("Activa"), LTone::green, true, control);
    EXPECT_EQ(dotted.leading(), LTagBox::Leading::dot);
    EXPECT_TRUE(given.isNull()) << "the dot replaces the given control";

    LTag neutral(QStringLiteral("Sin icono"), LTone::neutral);
    EXPECT_EQ(neutral.leading(), LTagBox::Leading::none);
    // With nothing in front, the text is inset by 7, against 5 for the red tag below.
    EXPECT_EQ(neutral.leftInset(), 7);

    LTag red(QStringLiteral("Vencida"), LTone::red);
    // The literals read 0xAARRGGBB, so the leading FF means opaque. They are written out so that a
    // changed tone colour shows up here.
    EXPECT_EQ(red.background(), QColor::fromRgba(0xFFFBEDED));
    EXPECT_EQ(red.labelColour(), QColor::fromRgba(0xFF9E2B2B));
    EXPECT_EQ(red.leftInset(), 5);

    LTag amber(QStringLiteral("Por vencer"), LTone::amber);
    EXPECT_EQ(amber.background(), QColor::fromRgba(0xFFF3F5F8));
    EXPECT_EQ(amber.labelColour(), QColor::fromRgba(0xFF3E4A5E));
    EXPECT_EQ(amber.leading(), LTagBox::Leading::toneIcon);
    EXPECT_EQ(amber.sizeHint().height(), 22);
    EXPECT_EQ(toneTagIcon(LTone::blue), LIcons::tag());
    EXPECT_TRUE(LIcons::tag().contains(QStringLiteral("M3 12V4h8l9.5 9.5-8 8zM7.5 7.5h.01")));

    auto *leading = new QWidget;
    leading->setObjectName(QStringLiteral("propio"));
    LPill withControl(QStringLiteral("Propio"), LTone::blue, false, leading);
    EXPECT_EQ(withControl.leading(), LTagBox::Leading::control);
    // Finding it by name shows that the pill has adopted the control, which is then destroyed
    // along with it.
    EXPECT_EQ(withControl.findChild<QWidget *>(QStringLiteral("propio")), leading);
}

TEST(LLabel, captionsAreUpperCase)
{
    EXPECT_EQ(LLabel(QStringLiteral("Método de pago")).shownText(), QStringLiteral("MÉTODO DE PAGO"));
}
