#include "data/backup/file_workers.h"

#include <QThreadPool>

namespace {

struct FileWorkers
{
    // Two: a long listing does not hold up a backup, and the shared pool stays free whatever
    // they take.
    FileWorkers() { pool.setMaxThreadCount(2); }

    QThreadPool pool;
};

} // namespace

QThreadPool &fileWorkers()
{
    static FileWorkers workers;
    return workers.pool;
}
