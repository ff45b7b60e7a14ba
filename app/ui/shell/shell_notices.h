#pragma once

#include <QFrame>

// Red notice: this register lost the server while other registers of the branch are active.
class MultiRegisterOfflineNotice final : public QFrame
{
    Q_OBJECT

public:
    explicit MultiRegisterOfflineNotice(QWidget *parent = nullptr);
};

// Amber strip with a warning icon and one line of bold text.
class ShellNoticeStrip final : public QFrame
{
    Q_OBJECT

public:
    explicit ShellNoticeStrip(const QString &text, QWidget *parent = nullptr);
};
