/*
 * Cuts a byte stream into lines and gathers the lines into events for a callback. feed() keeps the
 * unfinished tail in _partial between calls and passes each whole line to line(), which fills
 * _name and _data until a blank line dispatches them. The callback runs synchronously, inside
 * feed().
 */
#include "sse_parser.h"

#include "data/sync/sync_network_error.h"

namespace {

SyncNetworkError lineTooLong()
{
    return SyncNetworkError(SyncNetworkError::Kind::protocol,
                            QStringLiteral("línea del aviso demasiado larga"));
}

} // namespace

SseParser::SseParser(Dispatch dispatch)
    : _dispatch(std::move(dispatch))
{
}

int SseParser::feed(const QByteArray &piece)
{
    _partial += piece;
    qsizetype start = 0;
    int lines = 0;
    for (;;) {
        const qsizetype end = _partial.indexOf('\n', start);
        if (end < 0) {
            break;
        }
        qsizetype length = end - start;
        if (length > 0 && _partial.at(end - 1) == '\r') {
            --length;
        }
        if (length > maxLineBytes) {
            throw lineTooLong();
        }
        // Decoding waits for the whole line, so a UTF-8 character split between two pieces is
        // joined again first.
        line(QString::fromUtf8(_partial.constData() + start, length));
        ++lines;
        start = end + 1;
    }
    _partial.remove(0, start);
    if (_partial.size() > maxLineBytes) {
        throw lineTooLong();
    }
    return lines;
}

void SseParser::line(const QString &text)
{
    if (text.isEmpty()) {
        // Blank lines after a comment or after another blank line dispatch nothing; a named event
        // goes out even without data.
        if (!_data.isEmpty() || _name != QStringLiteral("message")) {
            _dispatch(_name, _data);
        }
        _name = QStringLiteral("message");
        _data.clear();
        return;
    }
    if (text.startsWith(QLatin1Char(':'))) {
        return;
    }
    if (text.startsWith(QStringLiteral("event:"))) {
        _name = text.mid(6).trimmed();
    } else if (text.startsWith(QStringLiteral("data:"))) {
        QString value = text.mid(5);
        qsizetype blanks = 0;
        while (blanks < value.size() && value.at(blanks) == QLatin1Char(' ')) {
            ++blanks;
        }
        value.remove(0, blanks);
        // "data: a" followed by "data: b" gives "a", a line break and "b".
        if (!_data.isEmpty()) {
            _data += QLatin1Char('\n');
        }
        _data += value;
        if (_data.size() > maxEventBytes) {
            throw SyncNetworkError(SyncNetworkError::Kind::protocol, QStringLiteral("aviso demasiado largo"));
        }
    }
}
