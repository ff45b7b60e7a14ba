#pragma once

#include <QDir>
#include <QString>
#include <QWidget>

// Pictures of screens to be looked at by eye: written only when LUMARO_SHEETS_DIR names a folder.
inline QString sheetsFolder()
{
    return qEnvironmentVariable("LUMARO_SHEETS_DIR");
}

// Saves the widget as <name>.png in the sheets folder; does nothing without one. Returns whether a
// picture was written.
inline bool saveSheet(QWidget &widget, const QString &name)
{
    const QString folder = sheetsFolder();
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return false;
    return widget.grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}
