#pragma once

#include "data/departments/department_service.h"
#include "data/events/events_types.h"
#include "domain/catalog/department.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;
class LTextLabel;
class StepJob;
class StepRunner;

struct DepartmentsScreenInputs
{
    DepartmentService service;
    // The business's margin, for departments without one of their own.
    qint64 generalMargin = 30;
    // Moves the products of a rename or a removal. It belongs to the register, so a move goes on
    // when the screen closes.
    StepRunner &steps;
    // One commit for a run of moved products; none commits each product alone.
    EventUnit batch{};
    // "Volver" and Esc; none leaves Esc to the page that hosts the screen.
    std::function<void()> onClose{};
};

// The list of departments with their products and margins; creates, renames, sets the margin of
// and deletes them through the department service, reading the list again after each action.
class DepartmentsScreen final : public QWidget
{
    Q_OBJECT

public:
    explicit DepartmentsScreen(DepartmentsScreenInputs inputs, QWidget *parent = nullptr);

    // The message of the last action that went through.
    const std::optional<QString> &notice() const { return _notice; }
    // The move of products under way, followed until it ends.
    QPointer<StepJob> moving() const { return _moving; }

    void startCreate();
    void startRename(const DepartmentSummary &summary);
    void startMargin(const DepartmentSummary &summary);
    void startRemove(const DepartmentSummary &summary);

private:
    void rebuild();
    QWidget *listBody(const std::vector<DepartmentSummary> &list);
    QWidget *row(const DepartmentSummary &summary, int index);
    QCoro::Task<> create();
    QCoro::Task<> rename(DepartmentSummary summary);
    QCoro::Task<> margin(DepartmentSummary summary);
    QCoro::Task<> remove(DepartmentSummary summary, QStringList destinations);
    // Runs an action that ends at once; its message becomes the notice.
    void run(const std::function<QString()> &action);
    // Starts an action whose products move step by step; `message` is told how many moved.
    void runMove(const std::function<DepartmentMove()> &start, std::function<QString(int moved)> message);
    void fail(const QString &message);

    DepartmentsScreenInputs _inputs;
    std::optional<QString> _notice;
    QPointer<StepJob> _moving;
    QVBoxLayout *_body;
    LTextLabel *_progress = nullptr;
};

// The name-and-margin dialog of the departments screen.
struct NameAndMarginAsk
{
    QString title;
    qint64 generalMargin = 30;
    QString name{};
    std::optional<qint64> margin{};
    bool nameEditable = true;
    bool marginEditable = true;
};
struct NameAndMargin
{
    QString name;
    std::optional<qint64> margin;
};
// The name as typed and the margin read, or none when cancelled.
QCoro::Task<std::optional<NameAndMargin>> askNameAndMargin(QWidget *context, NameAndMarginAsk ask);
// Where the products of the department go: a name, empty text for none; none when cancelled.
QCoro::Task<std::optional<QString>> askDepartmentRemoval(QWidget *context, DepartmentSummary summary,
                                                         QStringList destinations);
