#pragma once

#include <QFrame>

class QHBoxLayout;

// Lays out a notice box: its icon and one line of bold text in the ink, the label keyed with
// `textKey` when given; the caller may add buttons to the row it returns.
QHBoxLayout *noticeRow(QFrame *box, const QString &icon, const QColor &ink, const QString &text,
                       const QString &textKey = {});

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
