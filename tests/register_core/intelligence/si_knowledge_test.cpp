/*
 * Checks the built-in table of product categories: how a department or description is matched to
 * one, how text is folded before matching, and how the table is written as JSON. categoryFor
 * compares folded words, so the folding test explains many of the matching rows. The JSON test
 * pins exact text, so a changed figure, key order or number format fails it.
 */
#include "intelligence/si_knowledge.h"

#include "intelligence/si_text_fold.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

// The department is tried before the description, and an empty one counts as absent. A keyword
// must stand as a whole word, with digits and unfolded letters as boundaries: "pan2x1" is pan,
// "Panela" is not. When words of several categories occur, the earlier category in the table wins,
// as with "Leche de coco". What matches nothing falls back to "general".
TEST(SiKnowledge, putsAProductInTheCategoryItsWordsName)
{
    struct Row
    {
        const char *name;
        std::optional<std::string_view> department, description;
        const char *expected;
    };
    const Row rows[] = {
        {"whole word only, accent folded", "Panadería", std::nullopt, "pan"},
        {"capitals and accent", std::nullopt, "JAMÓN DE PAVO 250 G", "salchichoneria"},
        {"department wins over description", "Lácteos", "Pan con queso", "lacteos"},
        {"first category in table order", std::nullopt, "Leche de coco", "lacteos"},
        {"same noun, other drink", std::nullopt, "Agua de coco", "bebidas"},
        {"higienico is not higiene", std::nullopt, "Papel higiénico", "limpieza"},
        {"a digit is a boundary", std::nullopt, "pan2x1", "pan"},
        {"inside a longer word", std::nullopt, "Panela", "general"},
        {"empty department skipped", "", "Bolillo", "pan"},
        {"both empty", "", "", "general"},
        {"both absent", std::nullopt, std::nullopt, "general"},
        {"phrase in any case", "CUIDADO Personal", std::nullopt, "limpieza"},
        {"phrase with two blanks", std::nullopt, "cuidado  personal", "general"},
        {"a later occurrence stands alone", std::nullopt, "panaderia pan", "pan"},
        {"another accent is a boundary", std::nullopt, "crêpan", "pan"},
        {"ñ folds to n", std::nullopt, "PIÑA fruta", "frutas_verduras"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(siKnowledge().categoryFor(row.department, row.description).key, row.expected);
    }
}

// Acute, grave and diaeresis marks on vowels are dropped and ñ becomes n; other letters are
// lowercased but keep their marks, so "û" and "ç" survive. Blanks are not collapsed, which is why
// a phrase typed with two blanks finds no category. A byte that is not valid UTF-8 passes through
// unchanged.
TEST(SiKnowledge, foldsCaseAndSpanishAccentsOnly)
{
    struct Row
    {
        const char *text, *expected;
    };
    const Row rows[] = {{"ÁÀÄ áàä", "aaa aaa"},
                        {"ÉÈËÍÌÏÓÒÖÚÙÜ", "eeeiiiooouuu"},
                        {"Ñandú", "nandu"},
                        {"Crème brûlée", "creme brûlee"},
                        {"ÇÂ  x", "çâ  x"},
                        {"ŁÓDŹ ΑΘ ДЖ", "łodź αθ дж"},
                        {"bad \xff byte", "bad \xff byte"},
                        {"", ""}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(foldForMatching(row.text), row.expected);
    }
}

TEST(SiKnowledge, writesItselfWithItsKeysInOrderAndRealsAsReals)
{
    const std::string text = siKnowledge().toJson().dump();
    // Compares the text up to the categories key. If that key were absent, find would return npos,
    // substr would yield the whole text and the comparison would fail.
    EXPECT_EQ(
        text.substr(0, text.find("\"categories\"")),
        R"({"version":1,"halfLifeDays":21.0,"leadTimeDays":2,"serviceLevelZ":1.65,"serviceLevel":0.99,)"
        R"("minConfidence":0.99,"perishableServiceLevel":0.9,)"
        R"("denominations":{"MXN":[50,100,200,500,1000,2000,5000,10000,20000,50000,100000],)"
        R"("USD":[100,500,1000,2000,5000,10000]},)"
        R"("fallback":{"key":"general","shelfLifeDays":null,"elasticity":1.2,"minMarginPct":10.0,"keywords":[]},)");
    const nlohmann::ordered_json categories = siKnowledge().toJson()["categories"];
    // The fallback "general" is written separately and is not among the eleven.
    ASSERT_EQ(categories.size(), 11U);
    EXPECT_EQ(categories[0].dump(),
              R"({"key":"pan","shelfLifeDays":3,"elasticity":2.2,"minMarginPct":0.0,)"
              R"("keywords":["pan","panaderia","bolillo","tortilla","pasteles","reposteria"]})");
    EXPECT_EQ(categories[9]["key"], "limpieza");
    // Goods with no shelf life write the key with null instead of leaving it out.
    EXPECT_TRUE(categories[9]["shelfLifeDays"].is_null());
    EXPECT_EQ(categories[10]["key"], "farmacia");
}
