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

    // The server's announcements are a few hundred bytes: a line or an event far longer than
    // these is a broken or hostile stream, and waiting for its end would fill the memory.
    static constexpr qsizetype maxLineBytes = 64 * 1024;
    static constexpr qsizetype maxEventBytes = 256 * 1024;

    explicit SseParser(Dispatch dispatch);

    // Pieces may end anywhere, even inside a line or a UTF-8 character. Returns how many lines
    // the piece completed. Throws SyncNetworkError (protocol) when an unfinished line or the
    // data of one event grows past its limit.
    int feed(const QByteArray &piece);

private:
    void line(const QString &text);

    Dispatch _dispatch;
    QByteArray _partial;
    QString _name = QStringLiteral("message");
    QString _data;
};
