#pragma once

#include <QString>
#include <QTest>
#include <QWidget>

// Types key by key, accents included: the test library's own typing knows only ASCII.
inline void typeKeys(QWidget *target, const QString &keys)
{
    for (const QChar character : keys) {
        if (character.unicode() < 128) {
            QTest::keyClicks(target, QString(character));
        } else {
            QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, QString(character), Qt::NoModifier);
        }
    }
}
