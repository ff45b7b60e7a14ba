#pragma once

#include "ui/design/overlay/l_dialog.h"

#include <QCoro/QCoroTask>
#include <QPointer>

// A dialog button that closes its route with a yes or a no.
QWidget *answerButton(bool primary, const QString &key, const QString &label, const QString &keyHint,
                      QPointer<LRoute> route, bool answer);

// Shows the dialog and answers true only when it closed with true while `place` still stands.
QCoro::Task<bool> askYes(QPointer<QWidget> place, LDialogBuilder builder);
