#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

// The keys of a form that stands on a page, as every form of the register takes them: F12 does its
// primary action wherever the keyboard is inside it, and so does Enter in one of its text fields.
// Enter on a control that leaves the form (a cancel, a back arrow) does nothing, so Enter never
// throws typed work away; on any other control Enter does what that control says. The keys are
// the page's only while no layer stands over it. Lives as long as the form.
class LFormKeys final : public QObject
{
    Q_OBJECT

public:
    LFormKeys(QWidget &form, std::function<void()> primary);
    ~LFormKeys() override;

    // A field whose Enter does work of its own inside the form (a search that adds what it finds):
    // Enter there stays the field's; F12 is still the form's.
    static void keepEnterIn(QWidget *field);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> _form;
    std::function<void()> _primary;
};
