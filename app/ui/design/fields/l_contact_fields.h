#pragma once

#include "ui/design/fields/l_phone_country.h"

#include <QWidget>

#include <functional>
#include <optional>

class LDecoratedInput;
class LMenuController;
class LTextController;
class QLineEdit;
class LTapSurface;

// A phone number with its country. The screen's controller holds the stored form; the field
// reads it once, when made, and writes the composed number back on every change.
struct LPhoneFieldSpec
{
    LTextController *controller = nullptr;
    std::optional<QString> label{};
    QString fieldKey{};
    // The business's own country: its numbers are stored without the dialling code.
    PhoneCountry storeCountry{};
    std::function<void(const QString &)> onSubmitted{};
};

class LPhoneField final : public QWidget
{
    Q_OBJECT

public:
    explicit LPhoneField(LPhoneFieldSpec spec, QWidget *parent = nullptr);
    ~LPhoneField() override;

    const PhoneCountry &country() const { return _country; }
    QString national() const;
    LTapSurface *selector() const { return _selector; }
    QLineEdit *input() const { return _input; }
    LMenuController &menu() { return *_menu; }
    // Chooses a country as the selector's menu does.
    void choose(const PhoneCountry &country);

private:
    void sync();
    void toggleMenu();

    LPhoneFieldSpec _spec;
    PhoneCountry _country;
    LTextController *_national;
    LTapSurface *_selector;
    QLineEdit *_input;
    LMenuController *_menu;
};

// An e-mail address input that says what is wrong with the address once the user has left it,
// and offers corrected domains while it has the focus.
struct LEmailFieldSpec
{
    LTextController *controller = nullptr;
    std::optional<QString> label{};
    std::optional<QString> hint{};
    QString fieldKey{};
    std::optional<QString> error{};
    bool autofocus = false;
    std::function<void(const QString &)> onChanged{};
    std::function<void(const QString &)> onSubmitted{};
};

class LEmailField final : public QWidget
{
    Q_OBJECT

public:
    explicit LEmailField(LEmailFieldSpec spec, QWidget *parent = nullptr);

    bool isTouched() const { return _touched; }
    // The error shown under the input, if any.
    std::optional<QString> shownError() const;
    QStringList shownSuggestions() const { return _shown; }
    QLineEdit *input() const { return _input; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuild();
    void pick(const QString &suggestion);

    LEmailFieldSpec _spec;
    QLineEdit *_input;
    LDecoratedInput *_decorated;
    QWidget *_chips;
    QStringList _shown;
    bool _touched = false;
};
