#pragma once

#include <QWidget>

#include <functional>
#include <optional>

class LBootOption;
class QLineEdit;
class LTextLabel;
struct StoredCredentials;

// The first run: work without a server, or connect to one with its address, the register's
// identity and its token.
class EnrolmentView final : public QWidget
{
    Q_OBJECT

public:
    struct Actions
    {
        std::function<void()> withoutServer;
        std::function<void(const StoredCredentials &)> withServer;
    };

    EnrolmentView(Actions actions, std::optional<QString> bootVersion, QWidget *parent = nullptr);

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void choose(bool server);
    void confirm();
    QLineEdit *addField(QWidget *form, const QString &key, const QString &placeholder);

    Actions _actions;
    bool _server = false;
    QWidget *_serverForm = nullptr;
    LTextLabel *_message = nullptr;
    LBootOption *_withoutOption = nullptr;
    LBootOption *_serverOption = nullptr;
};
