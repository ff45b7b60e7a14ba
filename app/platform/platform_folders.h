#pragma once

#include <QString>

// The per-user folders the platform gives the program. Each throws UserError when the platform
// cannot say.
class PlatformFolders
{
public:
    virtual ~PlatformFolders() = default;
    // The platform's per-user folder for this program (company and product name below the
    // roaming application data on Windows).
    virtual QString applicationSupport() const = 0;
    virtual QString documents() const = 0;
};

// The folders as the toolkit finds them on this system.
class SystemPlatformFolders final : public PlatformFolders
{
public:
    QString applicationSupport() const override;
    QString documents() const override;
};
