#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

// One reference a non-cash tender carries so the shop can find it again.
struct ReferenceField
{
    QString key{};
    QString label{};
    QString hint{};
    bool required = false;
    // Set before the text in the joined reference; empty for none.
    QString shortLabel{};
};

using ReferenceTexts = QHash<QString, QString>;

// The fields of a method, in the order they are shown and joined; none for cash or an unknown key.
const std::vector<ReferenceField> &referenceFields(const QString &methodKey);

// The tender's reference: each filled field (trimmed) after its short label, joined by " · ";
// empty when nothing was filled.
QString paymentReference(const QString &methodKey, const ReferenceTexts &texts);

// The lower-cased labels of the method's required fields left blank.
QStringList missingReferences(const QString &methodKey, const ReferenceTexts &texts);
