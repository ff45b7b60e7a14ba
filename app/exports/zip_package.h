#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

// Entries packed into one ZIP archive in memory, in the order they were added.
class ZipPackage final
{
public:
    void add(const QString &name, QByteArray bytes);
    // Throws UserError when the archive cannot be built.
    QByteArray bytes() const;

private:
    std::vector<std::pair<QString, QByteArray>> _entries;
};
