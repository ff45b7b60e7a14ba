/*
 * Checks the supplier suggestions and the built-in directory they are drawn from. Matches on the
 * name come before matches on aliases or legal names, and suppliers already on the list given by
 * the caller are left out.
 */
#include "domain/suppliers/known_supplier.h"

#include <gtest/gtest.h>

namespace {

// Keeps the given order, so the joined text checks ranking as well as content.
QString namesOf(const std::vector<KnownSupplier> &suppliers)
{
    QStringList names;
    for (const KnownSupplier &supplier : suppliers) {
        names.append(supplier.name);
    }
    return names.join(QStringLiteral(" | "));
}

} // namespace

TEST(KnownSuppliers, suggestNameMatchesFirstThenAliasesAndLegalNames)
{
    struct Row
    {
        const char *query;
        QStringList existing;
        const char *expected;
    };
    // gr matches Bimbo through its alias Grupo Bimbo, so it comes after the two names although it
    // opens the directory. Passing the legal name as existing removes both Bimbo and Marinela,
    // where BIMBO with a trailing space removes Bimbo alone. Accents, case and the hyphen do not
    // affect these matches, and a query of one letter after trimming suggests nothing.
    const Row rows[] = {{"gr", {}, "Grupo Modelo | Grupo Minsa | Bimbo | Pepsi (GEPP)"},
                        {"leche", {}, "Lala | Alpura | Nestlé"},
                        {"coca", {}, "Coca-Cola FEMSA | Arca Continental | Santa Clara"},
                        {"bimbo", {}, "Bimbo | Marinela | Barcel"},
                        {"bimbo", {QStringLiteral("BIMBO ")}, "Marinela | Barcel"},
                        {"bimbo", {QStringLiteral("Bimbo, S.A. de C.V.")}, "Barcel"},
                        {"pena", {}, "Peñafiel"},
                        {"pinguinos", {}, "Marinela"},
                        {"  PEPSICO ", {}, "Sabritas | Gamesa | Quaker"},
                        {"coca-cola f", {}, "Coca-Cola FEMSA"},
                        {"coca cola", {}, "Coca-Cola FEMSA | Arca Continental | Santa Clara"},
                        {"x", {}, ""},
                        {" é ", {}, ""},
                        {"", {}, ""},
                        {"zzz", {}, ""}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.query);
        EXPECT_EQ(namesOf(suggestKnownSuppliers(QString::fromUtf8(row.query), row.existing)),
                  QString::fromUtf8(row.expected));
    }
}

TEST(KnownSuppliers, directoryHoldsTheThirtyEightEntriesInOrder)
{
    const std::vector<KnownSupplier> &directory = knownSupplierDirectory();
    // Must stop on a wrong size, since the positions below are read without bounds checks;
    // inserting an entry also shifts those after it.
    ASSERT_EQ(directory.size(), 38U);
    EXPECT_EQ(directory.front().name, QStringLiteral("Bimbo"));
    EXPECT_EQ(directory.front().aliases, (QStringList{QStringLiteral("Grupo Bimbo"), QStringLiteral("Wonder"),
                                                      QStringLiteral("Tía Rosa")}));
    EXPECT_EQ(directory[13].legalName,
              QStringLiteral("Ganaderos Productores de Leche Pura, S.A.P.I. de C.V."));
    EXPECT_TRUE(directory[13].aliases.isEmpty());
    EXPECT_EQ(directory[23].aliases.size(), 5);
    EXPECT_FALSE(directory[5].legalName.has_value());
    EXPECT_EQ(directory.back().name, QStringLiteral("Gas LP (distribuidor local)"));
    EXPECT_EQ(directory.back().category, QStringLiteral("Cilindros de gas"));
}
