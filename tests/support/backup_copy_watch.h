#pragma once

#include <QDir>
#include <QFileInfo>
#include <QString>

// Whether a backup's plain copy of the database in `folder` has begun to fill: the copy is half way.
inline bool copyingInto(const QString &folder)
{
    for (const QFileInfo &copy :
         QDir(folder).entryInfoList({QStringLiteral(".respaldo-*.tmp")}, QDir::Files | QDir::Hidden)) {
        if (copy.size() > 0) {
            return true;
        }
    }
    return false;
}
