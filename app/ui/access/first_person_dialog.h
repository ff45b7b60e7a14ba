#pragma once

#include "domain/business/cashier.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class LPrimaryButton;
class LRoute;
class LTextController;
class LTextLabel;
class QWidget;

// Creates a person: given names, surnames, PIN; answers the person created.
using CreatePersonCallback = std::function<QCoro::Task<Cashier>(QString, QString, QString)>;

// Where the person's record ends up: on the business's panel, which gives them their number, or
// only on this register, which works without a server and signs people in by their PIN.
enum class PersonRecordHome { panel, thisRegister };

// Creates a person on the register itself while nobody can sign in yet. Answers the person
// created, or none when closed by Cancel, Esc, the close button or a tap outside.
class FirstPersonDialog final : public QObject
{
    Q_OBJECT

public:
    static QCoro::Task<std::optional<Cashier>> show(QWidget *context, CreatePersonCallback create,
                                                    PersonRecordHome home);

private:
    FirstPersonDialog(CreatePersonCallback create, PersonRecordHome home, LRoute &route,
                      std::optional<Cashier> &result);
    QWidget *build(QWidget *context);
    void save();
    QCoro::Task<> create(QString givenNames, QString surnames, QString pin);
    void setSaving(bool saving);
    void showError(const std::optional<QString> &error);

    CreatePersonCallback _create;
    PersonRecordHome _home;
    QPointer<LRoute> _route;
    std::optional<Cashier> &_result;
    bool _saving = false;
    LTextController *_givenNames;
    LTextController *_surnames;
    LTextController *_pin;
    LTextController *_again;
    LTextLabel *_error = nullptr;
    LPrimaryButton *_saveButton = nullptr;
};
