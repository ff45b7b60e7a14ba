#pragma once

#include "platform/host_plugins.h"

#include <optional>

// The host's file picker as a test drives it: "open" answers the file the test chose (none is a
// cancelled picker) and remembers the filters it was asked with; "save" answers the place the test
// chose (none is a cancelled dialog) and remembers the name it suggested; folders are never chosen.
class ChosenFileSelector final : public FileSelectorPlugin
{
public:
    std::optional<QString> openFile(const QString &, const QString &filters) override
    {
        lastFilters = filters;
        return chosen;
    }
    std::optional<QString> saveFile(const QString &, const QString &suggestedName, const QString &) override
    {
        lastSuggestedName = suggestedName;
        return saveTo;
    }
    std::optional<QString> pickFolder(const QString &) override { return {}; }

    std::optional<QString> chosen;
    QString lastFilters;
    std::optional<QString> saveTo;
    QString lastSuggestedName;
};
