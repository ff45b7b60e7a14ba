#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <optional>

class Cart;
class LRoute;
class LTextController;
class QWidget;

// The note printed at the foot of the ticket. Completes with the cleaned note when saved, the empty
// text when saved empty or removed, and none when cancelled.
class NoteDialog final : public QObject
{
    Q_OBJECT

public:
    static QCoro::Task<std::optional<QString>> show(QWidget *context, std::optional<QString> note);

    NoteDialog(const std::optional<QString> &note, LRoute &route);
    QWidget *build();

private:
    void save();

    std::optional<QString> _note;
    QPointer<LRoute> _route;
    LTextController *_text;
};

// Edits the note of the cart being sold; true when the cart's note changed.
QCoro::Task<bool> editCartNote(QWidget *context, Cart &cart);
