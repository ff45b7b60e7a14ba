#pragma once

#include <QWidget>

#include <functional>
#include <optional>

class LRoute;
class LTextLabel;

// The body of the weight and amount dialogs: their field stays focused, so the keys it does not
// use (F2, F12) climb to this holder, which hands them to the dialog.
class BulkDialogKeys final : public QWidget
{
    Q_OBJECT

public:
    using KeyAction = std::function<void(int key)>;
    explicit BulkDialogKeys(KeyAction onKey, QWidget *parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    KeyAction _onKey;
};

// The red line under a dialog's field: hidden while there is no error.
LTextLabel *bulkDialogError(const QString &key);
void showBulkDialogError(LTextLabel *line, const std::optional<QString> &error);
// Cancel (Esc) and Add (F12) in the charge tone.
QList<QWidget *> bulkDialogActions(const QString &keyPrefix, std::function<void()> cancel,
                                   std::function<void()> confirm);
// A header button of these dialogs stands only on windows 600 px wide or more; on narrower ones it
// is dropped rather than moved under the title, where it would push the field down.
QWidget *headerExtraFor(QWidget *button, const LRoute &route);
