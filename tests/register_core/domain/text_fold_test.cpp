/*
 * Checks the folding of text to lower case without Spanish accents and with single spaces, so that
 * different spellings of the same words compare equal.
 */
#include "domain/base/text_fold.h"

#include <gtest/gtest.h>

TEST(FoldText, foldsExactlyTheSpanishLettersAndBlanks)
{
    struct Row
    {
        const char *name, *text, *expected;
    };
    // Only the listed Spanish letters lose their marks, so è and à survive beside a folded é. Tabs
    // and line breaks count as blanks, and outer blanks vanish.
    const Row rows[] = {{"upper case and accents", "  ÁRBOL Ñandú  ", "arbol nandu"},
                        {"every folded letter", "áéíóúüñ ÁÉÍÓÚÜÑ", "aeiouun aeiouun"},
                        {"other accents stay", "crème à la café", "crème à la cafe"},
                        {"runs of white space", "queso\t\t oaxaca\n fresco", "queso oaxaca fresco"},
                        {"empty", "   ", ""}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(foldText(QString::fromUtf8(row.text)), QString::fromUtf8(row.expected));
    }
}
