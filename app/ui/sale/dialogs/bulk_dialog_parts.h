#pragma once

#include "ui/design/overlay/l_dialog.h"

#include <QString>

#include <functional>
#include <optional>

class LRoute;
class LTextLabel;
class QWidget;

// The red line under a dialog's field: hidden while there is no error.
LTextLabel *bulkDialogError(const QString &key);
void showBulkDialogError(LTextLabel *line, const std::optional<QString> &error);
// Cancel (Esc) and Add (F12) in the charge tone; F12 adds whichever control has the focus.
LDialogConfirmFooter bulkDialogFooter(const QString &keyPrefix, std::function<void()> cancel,
                                      std::function<void()> confirm);
// A header button of these dialogs stands only on windows 600 px wide or more; on narrower ones it
// is dropped rather than moved under the title, where it would push the field down.
QWidget *headerExtraFor(QWidget *button, const LRoute &route);
