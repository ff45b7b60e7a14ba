#pragma once

#include "data/intelligence/si_suggestion.h"
#include "intelligence/si_access.h"

#include <QString>

#include <map>
#include <optional>
#include <vector>

// The filters of the screen, in the order the control shows them.
enum class SiShow { all, order, markdown, collect, price };

struct SiShowOption
{
    SiShow show = SiShow::all;
    QString label;
    QString key;
};

const std::vector<SiShowOption> &siShowOptions();
bool siMatches(SiShow show, const SiSuggestion &suggestion);

// One suggestion decided during this visit, newest first on the screen.
struct SiDone
{
    SiSuggestion suggestion;
    QString label;
    bool approved = false;
    // The purchase order or promotion the approval created.
    std::optional<QString> reference;
};

// What an undo passes back: the order of an approved reorder, the promotion of an approved markdown.
struct SiUndoReferences
{
    std::optional<QString> orderId;
    std::optional<QString> promotionId;
};
SiUndoReferences siUndoReferences(const SiDone &done);

// One line of the list: a pending card (index into the pending list) or a done row (into `done`).
struct SiListItem
{
    bool done = false;
    std::size_t index = 0;
};

// The three bands the screen lays itself out in.
enum class SiWidth { phone, narrow, wide };
SiWidth siWidthOf(int screenWidth);
// The list's estimate of one item's height at a screen width.
int siCardHeight(int screenWidth, bool open);
int siDoneHeight(int screenWidth);

// Autonomous handling is on when promotions or orders are approved without asking.
bool siAutonomous(const SiPolicy &policy);
QString siAutonomyPanelText(bool autonomous, const SiPolicy &policy);
QString siAutonomyQuestion(const SiPolicy &policy);
QString siAutonomyDoneToast(bool on, int applied);
QString siAutoApprovedToast(int approved);
// The mean certainty of what is pending as a whole percentage, or "—" with nothing pending.
QString siMeanCertaintyText(const SiSuggestionList &pending);

// The screen's own state while it is open: filter, edits, open reasons, the approval running and
// the decisions of this visit. None of it is stored.
class IntelligenceLogic final
{
public:
    explicit IntelligenceLogic(bool canManage);

    bool canManage() const { return _canManage; }
    // The pending cards that match the filter, then the done rows that do.
    std::vector<SiListItem> visible(const SiSuggestionList &pending) const;
    int countFor(SiShow show, const SiSuggestionList &pending) const;

    SiShow show() const { return _show; }
    void setShow(SiShow show) { _show = show; }

    std::optional<double> edit(const SiSuggestion &suggestion) const;
    // The stepper's value and its text.
    std::optional<double> value(const SiSuggestion &suggestion) const;
    void step(const SiSuggestion &suggestion, int direction);

    bool isOpen(const SiSuggestion &suggestion) const;
    void toggleOpen(const SiSuggestion &suggestion);
    void closeReasons() { _openKey.reset(); }

    bool busy() const { return _busy; }
    void setBusy(bool busy) { _busy = busy; }
    bool stepsEnabled() const { return _canManage && !_busy; }

    const std::vector<SiDone> &done() const { return _done; }
    void addDone(SiDone done);
    // Takes the row of that key off the list; false when it was not there.
    bool removeDone(const QString &key);

private:
    bool _canManage;
    SiShow _show = SiShow::all;
    bool _busy = false;
    std::optional<QString> _openKey;
    std::map<QString, double> _edits;
    std::vector<SiDone> _done;
};
