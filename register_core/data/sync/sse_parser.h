#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// Splits a server-sent-events body into events: "event:" names one ("message" by default),
// "data:" lines are joined by line breaks, a blank line ends it, ":" starts a comment.
class SseParser final
{
public:
    using Dispatch = std::function<void(const QString &name, const QString &data)>;

    explicit SseParser(Dispatch dispatch);

    // Pieces may end anywhere, even inside a line or a UTF-8 character.
    void feed(const QByteArray &piece);

private:
    void line(const QString &text);

    Dispatch _dispatch;
    QByteArray _partial;
    QString _name = QStringLiteral("message");
    QString _data;
};
