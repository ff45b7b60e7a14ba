#pragma once

#include "platform/host_api.h"
#include "platform/platform_folders.h"

#include <QString>

// The program's folder is the given one, the documents folder "documents" inside it.
class FakePlatformFolders final : public PlatformFolders
{
public:
    explicit FakePlatformFolders(QString root)
        : _root(std::move(root))
    {
    }
    QString applicationSupport() const override { return _root; }
    QString documents() const override { return _root + QStringLiteral("/documents"); }

private:
    QString _root;
};

// A host program that reports the given version text.
class FakePlatformInfo final : public PlatformInfo
{
public:
    explicit FakePlatformInfo(QString version)
        : _version(std::move(version))
    {
    }
    QString productVersion() const override { return _version; }

private:
    QString _version;
};
