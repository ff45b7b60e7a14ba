#include "data/backup/backups_under_way.h"

void BackupsUnderWay::end()
{
    if (--_count == 0) {
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (_count == 0) {
                    emit settled();
                }
            },
            Qt::QueuedConnection);
    }
}
