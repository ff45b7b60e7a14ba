#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

// A scale played on the master end of a pseudo-terminal; the register opens the slave by name.
class PtyScale
{
public:
    // How the played scale behaves once it is asked (or at once, for a scale that streams).
    struct Behaviour
    {
        QByteArray answer{};
        bool waitsForRequest = true;
        // The cable comes out right after the answer: the device end of the terminal closes.
        bool unplugsAfterAnswer = false;
    };

    PtyScale()
    {
        _master = posix_openpt(O_RDWR | O_NOCTTY);
        grantpt(_master);
        unlockpt(_master);
        termios raw{};
        tcgetattr(_master, &raw);
        cfmakeraw(&raw);
        tcsetattr(_master, TCSANOW, &raw);
        _portName = QString::fromLocal8Bit(ptsname(_master));
    }
    ~PtyScale() { unplug(); }
    PtyScale(const PtyScale &) = delete;
    PtyScale &operator=(const PtyScale &) = delete;

    const QString &portName() const { return _portName; }

    // Plays the behaviour on a thread of its own; join it before reading `requests`.
    std::jthread play(Behaviour behaviour)
    {
        return std::jthread([this, behaviour] {
            if (behaviour.waitsForRequest) {
                awaitRequest();
            }
            send(behaviour.answer);
            if (behaviour.unplugsAfterAnswer) {
                unplug();
            }
        });
    }

    // Answers the request (when one comes) with `answer` after `delay`, from another thread.
    std::jthread answerAfter(const QByteArray &answer, std::chrono::milliseconds delay, bool waitForRequest)
    {
        return std::jthread([this, answer, delay, waitForRequest] {
            if (waitForRequest) {
                awaitRequest();
            }
            std::this_thread::sleep_for(delay);
            send(answer);
        });
    }

    // Writes from the scale's side now.
    void send(const QByteArray &bytes)
    {
        if (!bytes.isEmpty() && _master >= 0) {
            (void)::write(_master, bytes.constData(), static_cast<size_t>(bytes.size()));
        }
    }

    // Waits (bounded: a register that never asks must not hang the test) for one request byte.
    void awaitRequest()
    {
        pollfd ready{_master, POLLIN, 0};
        char request = 0;
        if (poll(&ready, 1, 3000) == 1 && ::read(_master, &request, 1) == 1) {
            _requests.append(request);
        }
    }

    void unplug()
    {
        if (_master >= 0) {
            ::close(_master);
            _master = -1;
        }
    }

    QByteArray requests() const { return _requests; }

private:
    int _master = -1;
    QString _portName;
    QByteArray _requests;
};
