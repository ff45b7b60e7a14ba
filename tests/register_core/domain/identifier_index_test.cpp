/*
 * Checks that IdentifierIndex numbers ids from 0 in the order they are added and still finds each
 * one after 302 insertions.
 */
#include "domain/base/identifier_index.h"

#include <QString>

#include <gtest/gtest.h>

TEST(IdentifierIndex, numbersIdsInOrderAndFindsThemAfterGrowing)
{
    // Ids that differ only in their last characters, as catalogue ULIDs made in one go do.
    std::vector<QString> ids;
    ids.reserve(302);
    for (int number = 0; number < 300; ++number) {
        ids.emplace_back(QStringLiteral("01jq8z3k5v7b9n2m4p6r8t%1").arg(number, 4, 10, QLatin1Char('0')));
    }
    ids.emplace_back(QStringLiteral("base-7501055300075"));
    // A default QString is an id like the rest and gets number 301.
    ids.emplace_back();

    IdentifierIndex index;
    EXPECT_EQ(index.find(ids[0]), IdentifierIndex::notFound);
    for (std::size_t number = 0; number < ids.size(); ++number) {
        EXPECT_EQ(index.add(ids[number]), number);
    }
    EXPECT_EQ(index.size(), ids.size());
    for (std::size_t number = 0; number < ids.size(); ++number) {
        SCOPED_TRACE(ids[number].toStdString());
        EXPECT_EQ(index.find(ids[number]), number);
        // Adding a known id again returns its first number instead of a new one.
        EXPECT_EQ(index.add(ids[number]), number);
    }
    EXPECT_EQ(index.find(QStringLiteral("01jq8z3k5v7b9n2m4p6r8t9999")), IdentifierIndex::notFound);
    // The lower-case form was added as number 1, so matching is case-sensitive.
    EXPECT_EQ(index.find(QStringLiteral("01JQ8Z3K5V7B9N2M4P6R8T0001")), IdentifierIndex::notFound);
}
