#pragma once

#include "ui/design/fields/l_money_field.h"
#include "ui/design/overlay/l_dialog.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class LRoute;
class LTextController;
class QVBoxLayout;

// The body of a form dialog: its fields write the texts a form's logic keeps, one field carries
// the form's error under it, and the cancel/confirm frame stands around it. Subclasses add the
// fields and decide what confirming does.
class LFormDialog : public QWidget
{
    Q_OBJECT

public:
    // The dialog around the form; it takes the register's form keys (LFormKeys) for its confirm,
    // whose button shows "F12" unless told another hint.
    QWidget *frame(LDialogSpec spec, LDialogConfirmFooter footer);

protected:
    LFormDialog(const QString &key, LRoute &route);

    // A controller that writes what is typed into text.
    LTextController *bind(QString &text);
    // The field that shows the form's error; typing in it asks clearError, which answers whether
    // an error was cleared and must leave the field.
    LTextField *errorField(LTextFieldSpec spec, QString &text, std::function<bool()> clearError);
    void showError(const std::optional<QString> &error);
    // Whether the route can still take a result.
    bool open() const;
    void closeWith(const QVariant &result);
    QVBoxLayout *column() const { return _column; }

private:
    QPointer<LRoute> _route;
    QVBoxLayout *_column;
    LTextField *_errorField = nullptr;
    LTextFieldSpec _errorSpec{};
};
