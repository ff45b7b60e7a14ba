/*
 * Follows a cart note from the text typed in its dialog to the lines of the ticket. Normalizing
 * tidies white space and limits the length, wrapping splits the result to the paper width, and the
 * dialog tests edit the note of a real cart. The dialog runs as a coroutine: a test starts it,
 * acts on the window while it is pending, and collects its result when it is ready.
 */
#include "cart_tools_fixture.h"
#include "ticket/ticket_note.h"
#include "ui/sale/dialogs/note_dialog.h"

TEST(NormalizeNote, cleansBlanksAndCutsAtTheLimit)
{
    const QString letters130 = QString(130, QLatin1Char('a'));
    // 119 letters, a blank and ten more letters, so the limit of 120 falls right after the blank.
    const QString blankAt120 =
        QString(119, QLatin1Char('b')) + QLatin1Char(' ') + QString(10, QLatin1Char('c'));
    struct Row
    {
        const char *name;
        std::optional<QString> note;
        std::optional<QString> expected;
    };
    // White space is collapsed and trimmed before the cut, and not again after it, which is why
    // the last row keeps its final blank. A note with nothing but white space becomes no note at
    // all.
    const Row rows[] = {
        {"none", std::nullopt, std::nullopt},
        {"only blanks and breaks", QStringLiteral(" \n\t  \r\n "), std::nullopt},
        {"runs of white space", QStringLiteral("  Pasa   por\nél  "), QStringLiteral("Pasa por él")},
        {"other Unicode white space", QStringLiteral("a\u00A0\u2003b"), QStringLiteral("a b")},
        {"130 letters", letters130, QString(120, QLatin1Char('a'))},
        {"cut just after a blank keeps it", blankAt120, QString(119, QLatin1Char('b')) + QLatin1Char(' ')},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(normalizeNote(row.note), row.expected);
    }
}

TEST(TicketNoteLines, wrapsAtBlanksAndCutsLongWords)
{
    struct Row
    {
        const char *name;
        std::optional<QString> note;
        int width;
        QStringList expected;
    };
    // The prefix "Nota:" is wrapped along with the text. "Nota: Pasa por" takes 14 columns, and "
    // él" would make 17, over the 16 allowed, so it moves to the next line. A word longer than the
    // width starts on its own line and is cut: twelve letters at width 8 give eight and four.
    const Row rows[] = {
        {"two lines",
         QStringLiteral("Pasa por él a las 6"),
         16,
         {QStringLiteral("Nota: Pasa por"), QStringLiteral("él a las 6")}},
        {"a word longer than the width",
         QStringLiteral("abcdefghijkl"),
         8,
         {QStringLiteral("Nota:"), QStringLiteral("abcdefgh"), QStringLiteral("ijkl")}},
        {"wide enough for one line",
         QStringLiteral("Pasa por él"),
         40,
         {QStringLiteral("Nota: Pasa por él")}},
        {"no note", std::nullopt, 16, {}},
        {"empty note", QString(), 16, {}},
        {"blank note", QStringLiteral("   \n "), 16, {}},
        {"width 1",
         QStringLiteral("ab c"),
         1,
         {QStringLiteral("N"), QStringLiteral("o"), QStringLiteral("t"), QStringLiteral("a"),
          QStringLiteral(":"), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}},
        {"width 0 is taken as 1",
         QStringLiteral("ab"),
         0,
         {QStringLiteral("N"), QStringLiteral("o"), QStringLiteral("t"), QStringLiteral("a"),
          QStringLiteral(":"), QStringLiteral("a"), QStringLiteral("b")}},
        {"a negative width is taken as 1",
         QStringLiteral("a"),
         -5,
         {QStringLiteral("N"), QStringLiteral("o"), QStringLiteral("t"), QStringLiteral("a"),
          QStringLiteral(":"), QStringLiteral("a")}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const QStringList lines = ticketNoteLines(row.note, row.width);
        EXPECT_EQ(lines, row.expected);
        for (const QString &line : lines) {
            // Widths below 1 count as 1, so the bound has to be raised in the same way.
            EXPECT_LE(line.size(), std::max(row.width, 1));
        }
    }
}

using NoteDialogTest = CartToolsTest;

TEST_F(NoteDialogTest, editsTheCartNoteAndSaysWhetherItChanged)
{
    enum class Way { saveTyped, saveAsIs, remove, cancel, f10 };
    struct Row
    {
        const char *name;
        std::optional<QString> before;
        Way way;
        QString typed;
        bool changed;
        std::optional<QString> after;
    };
    const Row rows[] = {
        {"saving a new note", std::nullopt, Way::saveTyped, QStringLiteral("  Pasa  por él "), true,
         QStringLiteral("Pasa por él")},
        {"saving the same note again",
         QStringLiteral("sin bolsa"),
         Way::saveAsIs,
         {},
         false,
         QStringLiteral("sin bolsa")},
        {"removing the note", QStringLiteral("sin bolsa"), Way::remove, {}, true, std::nullopt},
        {"saving empty without a note", std::nullopt, Way::saveAsIs, {}, false, std::nullopt},
        {"cancelling", QStringLiteral("sin bolsa"), Way::cancel, QStringLiteral("otra"), false,
         QStringLiteral("sin bolsa")},
        {"F10 saves", std::nullopt, Way::f10, QStringLiteral("a las 6"), true, QStringLiteral("a las 6")},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // The rows share one cart, so each sets its starting note instead of inheriting the last
        // result.
        cart.setNote(row.before);
        // The task stays pending while the dialog is open, and the code below plays the cashier.
        QCoro::Task<bool> editing = editCartNote(page(), cart);
        settle();
        ASSERT_TRUE(isOpen("note-dialog"));
        EXPECT_EQ(focused(), field("note-field"));
        EXPECT_EQ(find(QStringLiteral("note-remove")) != nullptr, row.before.has_value());
        // An empty typed text means the field is left as it opened, which is all that separates
        // saveAsIs from saveTyped.
        if (!row.typed.isEmpty()) {
            fill("note-field", row.typed);
        }
        switch (row.way) {
        case Way::saveTyped:
        case Way::saveAsIs:
            press("note-save");
            break;
        case Way::remove:
            press("note-remove");
            break;
        case Way::cancel:
            key(Qt::Key_Escape);
            break;
        case Way::f10:
            key(Qt::Key_F10);
            break;
        }
        // Waiting for the task to be ready first turns a dialog that fails to close into a failed
        // assertion. The result tells whether the note changed, not whether save was pressed.
        ASSERT_TRUE(eventually([&] { return editing.isReady(); }));
        EXPECT_EQ(waitForTask(std::move(editing)), row.changed);
        EXPECT_EQ(cart.note(), row.after);
    }
}

TEST_F(NoteDialogTest, theFieldTakesNoMoreThanTheLimit)
{
    QCoro::Task<bool> editing = editCartNote(page(), cart);
    settle();
    fill("note-field", QString(130, QLatin1Char('x')));
    EXPECT_EQ(field("note-field")->text().size(), noteLimit);
    picture(QStringLiteral("nota-1000"));
    // F12 saves here, as F10 does in the test above. The text has no blanks to tidy, so the stored
    // note keeps its full length.
    key(Qt::Key_F12);
    ASSERT_TRUE(eventually([&] { return editing.isReady(); }));
    EXPECT_TRUE(waitForTask(std::move(editing)));
    EXPECT_EQ(cart.note()->size(), noteLimit);
}
