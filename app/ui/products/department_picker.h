#pragma once

#include <QCoro/QCoroTask>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

// Creates a department and gives its final name, or none when it could not be created.
using DepartmentCreator = std::function<QCoro::Task<std::optional<QString>>(QString name)>;

struct DepartmentPickerSpec
{
    std::optional<QString> current{};
    QStringList departments{};
    std::function<void(const std::optional<QString> &)> onChanged{};
    DepartmentCreator create{};
    QString key{};
};

// The department select of product forms, with an entry that creates a department on the spot.
class DepartmentPicker final : public QWidget
{
    Q_OBJECT

public:
    explicit DepartmentPicker(DepartmentPickerSpec spec, QWidget *parent = nullptr);

    // The names offered: the given ones and the current one, once each, in plain text order.
    static QStringList namesFor(const std::optional<QString> &current, const QStringList &departments);
    // The value of the "+ Nuevo departamento" entry; no department name can be it.
    static QString newDepartmentValue();

private:
    QCoro::Task<> createDepartment();

    DepartmentPickerSpec _spec;
};

// Asks for a department's name; none when cancelled.
QCoro::Task<std::optional<QString>> askNewDepartmentName(QWidget *context);
