#pragma once

#include <QProcessEnvironment>

// The environment for this test program started again as a child to run one named test. The
// parent may be one shard of the program; the child must not be, or its test may fall in another
// shard's share and never run.
inline QProcessEnvironment childTestEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("GTEST_TOTAL_SHARDS"));
    environment.remove(QStringLiteral("GTEST_SHARD_INDEX"));
    return environment;
}
