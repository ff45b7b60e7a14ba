/*
 * Checks an expiry date field at two levels. The static functions for reading, writing, offering
 * and describing dates are tested with a fixed day, 20 May 2026, so the results do not depend on
 * when the tests run. The widget tests then give the field a fake clock set to that day and type
 * or click in it, following one path: text is parsed, the callback receives a date or nothing, and
 * the status line and quick pills follow.
 */
#include "ui/design/fields/l_expiry_field.h"

#include "design_fixture.h"
#include "support/fake_clock.h"
#include "ui/design/buttons/l_choice_chips.h"
#include "ui/design/tokens/l_text_label.h"

#include <QLineEdit>
#include <QTest>

namespace {

const QDate today(2026, 5, 20);

// Midday is twelve hours from either midnight, so a modest time shift would not turn the fake
// clock's day into another.
Timestamp noonOf(const QDate &date)
{
    return Timestamp::fromDateTime(QDateTime(date, QTime(12, 0)));
}

} // namespace

TEST(LExpiryParse, readsDayAndMonthWithOrWithoutAYear)
{
    struct Row
    {
        const char *text;
        QDate date;
    };
    // A missing year is chosen so that the date is not past: 10/3 has gone by on 20 May and
    // becomes 2027, while 20/5 is today and stays in 2026. Repeated separators and outer spaces
    // are ignored. A one or two digit year counts from 2000, so 7 gives 2007, but three digits are
    // taken as written and 202 stays the year 202.
    const Row rows[] = {
        {"15/11/26", {2026, 11, 15}},   {"15-11-26", {2026, 11, 15}}, {"15.11.26", {2026, 11, 15}},
        {"15 11 2026", {2026, 11, 15}}, {"15//11", {2026, 11, 15}},   {"10/3", {2027, 3, 10}},
        {"20/5", {2026, 5, 20}},        {"21/5", {2026, 5, 21}},      {"29/2/28", {2028, 2, 29}},
        {"1/1/202", {202, 1, 1}},       {"5/3/7", {2007, 3, 5}},      {" 1/6 ", {2026, 6, 1}}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(LExpiryField::parse(QString::fromUtf8(row.text), today), row.date);
    }
}

TEST(LExpiryParse, rejectsWhatIsNotADate)
{
    // Covers days that do not exist in their month, such as 29 February 2027, as well as zero, too
    // many or too few parts, and letters in each position. The answer is an empty optional, not an
    // invalid QDate.
    for (const char *text : {"31/4/27", "29/2/27", "0/5/27", "12/13/27", "1/2/3/4", "mañana", "15", "", "a/5",
                             "5/b", "5/6/x", "32/1"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(LExpiryField::parse(QString::fromUtf8(text), today), std::nullopt);
    }
}

TEST(LExpiryParse, aLeapDayWithoutYearMayLandInTheNextLeapYear)
{
    // 29 February of 2027 rolls over to 1 March, which is before today; 2028 has the day.
    EXPECT_EQ(LExpiryField::parse(QStringLiteral("29/2"), QDate(2027, 5, 20)), QDate(2028, 2, 29));
    // 2026 is already past for this day, so 2027 is tried and has no 29 February. The search goes
    // no further, although 2028 would have one.
    EXPECT_EQ(LExpiryField::parse(QStringLiteral("29/2"), QDate(2026, 5, 20)), std::nullopt);
}

TEST(LExpiryFormat, writesTwoDigitsEach)
{
    EXPECT_EQ(LExpiryField::format({2027, 3, 5}), QStringLiteral("05/03/27"));
    // Two digits of the year are written, so the year 202 shows as 02, and reading that text back
    // would give 2002.
    EXPECT_EQ(LExpiryField::format({202, 1, 1}), QStringLiteral("01/01/02"));
}

TEST(LExpiryOffsets, monthsRollPastShortMonths)
{
    // Starts on the 31st because adding months then meets months without that day. The surplus
    // days run into the following month: 31 February 2026 is 3 days past the 28th, so it becomes 3
    // March.
    const QList<LExpiryField::QuickOffset> offsets = LExpiryField::quickOffsets({2026, 1, 31});
    ASSERT_EQ(offsets.size(), 5);
    EXPECT_EQ(offsets.at(0).label, QString::fromUtf8("+3 días"));
    EXPECT_EQ(offsets.at(0).date, QDate(2026, 2, 3));
    EXPECT_EQ(offsets.at(1).date, QDate(2026, 2, 7));
    EXPECT_EQ(offsets.at(2).date, QDate(2026, 3, 3));
    // In a leap year February has 29 days, so the surplus is 2 and the same offset gives 2 March.
    EXPECT_EQ(LExpiryField::quickOffsets({2028, 1, 31}).at(2).date, QDate(2028, 3, 2));
    // Three months on would be 31 April, which runs over by one day to 1 May.
    EXPECT_EQ(offsets.at(3).date, QDate(2026, 5, 1));
    // Six months after 31 August would be 31 February 2027, so the roll also works across the end
    // of a year.
    EXPECT_EQ(LExpiryField::quickOffsets({2026, 8, 31}).at(4).date, QDate(2027, 3, 3));
}

TEST(LExpiryStatus, saysHowTheDateStands)
{
    struct Row
    {
        const char *name;
        // Tells an empty field from one whose text could not be read, since both come with no
        // date.
        bool holdsText;
        std::optional<QDate> date;
        // Null where the exact number of days is not worth spelling out; the start of the sentence
        // is checked then.
        const char *text;
        QRgb colour;
    };
    // The rows at three and four days mark the edge of the warning: up to three days share the
    // colour of today, and the fourth has the colour of the optional hint.
    const Row rows[] = {
        {"unreadable", true, std::nullopt, "No entiendo esa fecha: escríbela como 15/11/26", 0xFFA82626},
        {"none", false, std::nullopt,
         "Opcional: sin caducidad, el sistema la estima por el tipo de producto.", 0xFF667389},
        {"today", true, today, "Vence hoy", 0xFF8F5B00},
        {"tomorrow", true, today.addDays(1), "Vence en 1 día", 0xFF8F5B00},
        {"three days", true, today.addDays(3), "Vence en 3 días", 0xFF8F5B00},
        {"four days", true, today.addDays(4), "Vence en 4 días", 0xFF667389},
        {"yesterday", true, today.addDays(-1), "Ya venció hace 1 día", 0xFFA82626},
        {"long ago", true, QDate(202, 1, 1), nullptr, 0xFFA82626}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const LExpiryField::Status status = LExpiryField::status(row.holdsText, row.date, today);
        if (row.text != nullptr) {
            EXPECT_EQ(status.text, QString::fromUtf8(row.text));
        } else {
            EXPECT_TRUE(status.text.startsWith(QStringLiteral("Ya venció hace ")))
                << status.text.toStdString();
        }
        EXPECT_EQ(status.colour, QColor::fromRgba(row.colour));
    }
}

using LExpiryFields = DesignFixture;

TEST_F(LExpiryFields, typingSetsTheDateAndKeepsUnreadableText)
{
    QWidget *window = makeWindow({1280, 800});
    FakeClock clock(noonOf(today));
    QList<std::optional<QDate>> changes;
    auto *field = new LExpiryField(
        clock, [&](std::optional<QDate> date) { changes << date; }, std::nullopt, window);
    field->setGeometry(0, 0, 500, field->sizeHint().height());
    field->show();
    settle();
    // The label is looked up once and read throughout, so the field must update this same label
    // and not replace it.
    auto *status = field->findChild<LTextLabel *>(QStringLiteral("caducidad-faltan"));
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->text(),
              QStringLiteral("Opcional: sin caducidad, el sistema la estima por el tipo de producto."));
    QTest::keyClicks(field->input(), QStringLiteral("21/5"));
    EXPECT_EQ(changes.last(), QDate(2026, 5, 21));
    EXPECT_EQ(status->text(), QString::fromUtf8("Vence en 1 día"));
    // Selecting the text first makes the typed characters replace it and not join on to it.
    field->input()->selectAll();
    QTest::keyClicks(field->input(), QStringLiteral("31/4/27"));
    // April has no 31st, so the caller is told there is no date while the text stays for the
    // person to correct.
    EXPECT_EQ(changes.last(), std::nullopt);
    EXPECT_EQ(field->input()->text(), QStringLiteral("31/4/27"));
    EXPECT_EQ(status->text(), QString::fromUtf8("No entiendo esa fecha: escríbela como 15/11/26"));
    EXPECT_EQ(status->style().colour, QColor::fromRgba(0xFFA82626));
    field->input()->selectAll();
    QTest::keyClick(field->input(), Qt::Key_Backspace);
    // An emptied field reports the same missing date as an unreadable one; the status line below
    // is what tells the two apart.
    EXPECT_EQ(changes.last(), std::nullopt);
    EXPECT_EQ(status->text(),
              QStringLiteral("Opcional: sin caducidad, el sistema la estima por el tipo de producto."));
}

TEST_F(LExpiryFields, aQuickPillWritesItsDateAndTypingTheSameDateSelectsIt)
{
    QWidget *window = makeWindow({1280, 800});
    FakeClock clock(noonOf(today));
    std::optional<QDate> last;
    auto *field = new LExpiryField(
        clock, [&](std::optional<QDate> date) { last = date; }, std::nullopt, window);
    field->setGeometry(0, 0, 500, field->sizeHint().height());
    field->show();
    settle();
    QTest::mouseClick(field->findChild<QWidget *>(QString::fromUtf8("caducidad-+1 mes")), Qt::LeftButton);
    settle();
    // One month from 20 May is 20 June, which reaches both the callback and the input, written
    // with two digits for each part.
    EXPECT_EQ(last, QDate(2026, 6, 20));
    EXPECT_EQ(field->input()->text(), QStringLiteral("20/06/26"));
    // Typed where a person types: in the field, which has the keyboard.
    field->input()->setFocus(Qt::MouseFocusReason);
    field->input()->selectAll();
    QTest::keyClicks(field->input(), QStringLiteral("23/5"));
    settle();
    // 23 May is three days from today, so typing it must mark the matching pill though nobody
    // pressed it. The pill is looked up after settling, in case the row was drawn again.
    auto *pill = field->findChild<LFilterPill *>(QString::fromUtf8("caducidad-+3 días"));
    ASSERT_NE(pill, nullptr);
    EXPECT_TRUE(pill->isSelected());
    EXPECT_NE(field->findChild<QWidget *>(QStringLiteral("caducidad-calendario")), nullptr);
}

TEST_F(LExpiryFields, theInitialDateIsShownOnce)
{
    QWidget *window = makeWindow({1280, 800});
    FakeClock clock(noonOf(today));
    // The starting date is one day before the clock's day, so the text and the overdue message
    // must be there without any typing.
    auto *field = new LExpiryField(
        clock, [](std::optional<QDate>) {}, QDate(2026, 5, 19), window);
    field->show();
    settle();
    EXPECT_EQ(field->input()->text(), QStringLiteral("19/05/26"));
    EXPECT_EQ(field->findChild<LTextLabel *>(QStringLiteral("caducidad-faltan"))->text(),
              QString::fromUtf8("Ya venció hace 1 día"));
}
