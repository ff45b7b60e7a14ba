/*
 * Builds the catalogue's preview in a single pass over its lines, keeping a count and the
 * best-scoring entry for each department. The tallies are then sorted by size, and the samples are
 * picked from the leading departments in that same order. Entries without a code or description
 * are left out, so the entry count can be lower than length(). A line that is not UTF-8 throws out
 * of the loop and no summary is returned.
 */
#include "data/starter_catalog/base_catalog.h"

#include <QHash>
#include <QRegularExpression>

namespace {

struct DepartmentTally
{
    qint64 count = 0;
    // Below the lowest possible score of 0, so the first entry of a department is always taken as
    // its sample.
    int bestScore = -1;
    BaseCatalogEntry sample;
};

// How well an entry shows what the catalogue holds: a size with its unit ("600 ml") and a
// presentation say the most, and a name of middling length reads best in a preview.
int sampleScore(const BaseCatalogEntry &entry)
{
    static const QRegularExpression withQuantity(QStringLiteral("\\d\\s?(ml|l|lt|g|kg|gr|pz|pza|oz)\\b"),
                                                 QRegularExpression::CaseInsensitiveOption);
    const QString description = entry.description.trimmed();
    const bool hasPresentation = !entry.presentation.trimmed().isEmpty();
    const bool hasQuantity = withQuantity.match(description).hasMatch();
    int score = 0;
    if (hasQuantity) {
        // "Refresco 600 ml" has a quantity and 15 characters: with a presentation it scores 7 + 2
        // = 9, without one 3 + 2 = 5, which still beats a presentation alone at 4.
        score = hasPresentation ? 7 : 3;
    } else if (hasPresentation) {
        score = 4;
    }
    if (description.size() >= 10 && description.size() <= 34) {
        score += 2;
    }
    return score;
}

} // namespace

BaseCatalogSummary BaseCatalog::summarize(int departments) const
{
    BaseCatalogSummary summary;
    QHash<QString, DepartmentTally> tallies;
    for (const BaseCatalogEntry &entry : entries()) {
        if (entry.code.trimmed().isEmpty() || entry.description.trimmed().isEmpty()) {
            continue;
        }
        QString department = entry.department.trimmed();
        if (department.isEmpty()) {
            department = QStringLiteral("Sin departamento");
        }
        DepartmentTally &tally = tallies[department];
        ++tally.count;
        ++summary.entryCount;
        const int score = sampleScore(entry);
        // Strictly greater, so among equal scores the earliest line in the file stays the sample.
        if (score > tally.bestScore) {
            tally.bestScore = score;
            tally.sample = entry;
        }
    }
    for (auto it = tallies.cbegin(); it != tallies.cend(); ++it) {
        summary.departmentCounts.push_back({it.value().count, it.key()});
    }
    std::sort(summary.departmentCounts.begin(), summary.departmentCounts.end(),
              [](const BaseCatalogDepartmentCount &a, const BaseCatalogDepartmentCount &b) {
                  // The name breaks ties because QHash iterates in no fixed order; without it
                  // equal departments could swap places between runs.
                  return a.count != b.count ? a.count > b.count : a.department < b.department;
              });
    // A negative request counts as 0 before it meets the unsigned size, where it would turn into a
    // huge number.
    const auto leading = std::min<std::size_t>(summary.departmentCounts.size(), std::max(departments, 0));
    for (std::size_t index = 0; index < leading; ++index) {
        summary.sampleEntries.push_back(tallies.value(summary.departmentCounts[index].department).sample);
    }
    return summary;
}
