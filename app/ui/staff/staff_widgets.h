#pragma once

#include "domain/business/cashier.h"
#include "ui/design/overlay/l_dialog.h"

#include <QWidget>

class LTextLabel;
class StaffTexts;

// The red box in which a staff dialog shows the rule an action broke; hidden until it has one.
LTextLabel *staffErrorBox(QWidget *parent);
// The box as a block of a dialog's body. A dialog shows every block it is given each time it lays
// itself out again, so the box stands in a holder that always shows: the box itself shows only
// while it has a rule to tell.
QWidget *staffErrorBlock(LTextLabel *box);

// The question asked before a person is deactivated, wherever it is asked from; it opens on its
// safe answer.
LConfirmSpec staffDeactivateQuestion(const Cashier &person, const StaffTexts &texts);

// A person's initials on a 48 × 48 square whose tone tells the state: red when deactivated, dark for
// the owner, blue for an administrator, light grey for a cashier.
class StaffAvatar final : public QWidget
{
    Q_OBJECT

public:
    explicit StaffAvatar(const Cashier &person, QWidget *parent = nullptr);

    const QString &initials() const { return _initials; }
    QSize sizeHint() const override { return {48, 48}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _initials;
    QColor _fill;
    QColor _ink;
};
