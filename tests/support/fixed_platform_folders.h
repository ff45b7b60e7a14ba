#pragma once

#include "platform/platform_folders.h"

#include <QString>

// Platform folders that point where the test says, usually into a QTemporaryDir.
class FixedPlatformFolders final : public PlatformFolders
{
public:
    explicit FixedPlatformFolders(QString support, QString documents = QString())
        : _support(std::move(support))
        , _documents(std::move(documents))
    {
    }

    QString applicationSupport() const override { return _support; }
    QString documents() const override
    {
        return _documents.isEmpty() ? _support + QStringLiteral("/docs") : _documents;
    }

private:
    QString _support;
    QString _documents;
};
