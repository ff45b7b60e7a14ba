/*
 * Turns a partly typed supplier name into a few directory entries to offer. The query and the
 * names already held are folded first, so later comparisons are between folded texts. One pass
 * over the directory then drops the entries already held and puts the others that match into one
 * of two buckets. Joining the buckets before the cut is what ranks name matches ahead of the rest.
 */
#include "domain/suppliers/known_supplier.h"

#include "domain/base/text_fold.h"

#include <QSet>

namespace {

constexpr std::size_t mostSuggestions = 4;

// A text matches when it, or one of its words, starts with the folded query.
bool matches(const QString &text, const QString &foldedQuery)
{
    const QString folded = foldText(text);
    // The whole text is tried first because a query with a space in it cannot be the start of a
    // single word.
    if (folded.startsWith(foldedQuery)) {
        return true;
    }
    const QStringList words = folded.split(QLatin1Char(' '));
    for (const QString &word : words) {
        if (word.startsWith(foldedQuery)) {
            return true;
        }
    }
    return false;
}

bool alreadyKnown(const KnownSupplier &entry, const QSet<QString> &existing)
{
    return existing.contains(foldText(entry.name))
           || (entry.legalName && existing.contains(foldText(*entry.legalName)));
}

bool matchesAliasOrLegalName(const KnownSupplier &entry, const QString &foldedQuery)
{
    for (const QString &alias : entry.aliases) {
        if (matches(alias, foldedQuery)) {
            return true;
        }
    }
    return entry.legalName && matches(*entry.legalName, foldedQuery);
}

} // namespace

std::vector<KnownSupplier> suggestKnownSuppliers(const QString &query, const QStringList &existingNames)
{
    const QString foldedQuery = foldText(query);
    // Counted after folding. An empty query would otherwise match every entry, since any text
    // starts with the empty one.
    if (foldedQuery.size() < 2) {
        return {};
    }
    QSet<QString> existing;
    for (const QString &name : existingNames) {
        existing.insert(foldText(name));
    }
    std::vector<KnownSupplier> byName;
    std::vector<KnownSupplier> byOther;
    for (const KnownSupplier &entry : knownSupplierDirectory()) {
        if (alreadyKnown(entry, existing)) {
            continue;
        }
        if (matches(entry.name, foldedQuery)) {
            byName.push_back(entry);
        } else if (matchesAliasOrLegalName(entry, foldedQuery)) {
            byOther.push_back(entry);
        }
    }
    byName.insert(byName.end(), byOther.begin(), byOther.end());
    if (byName.size() > mostSuggestions) {
        byName.resize(mostSuggestions);
    }
    return byName;
}
