#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class UpdateService;
struct UpdateState;
class QBoxLayout;

// The texts and the buttons of the banner for one state of the update service.
struct UpdateBannerContent
{
    bool shown = false;
    bool amber = false; // mandatory; green otherwise
    QString title;
    QString notes;
    QString warning; // the unsupported-version warning, or empty
    bool cancelSchedule = false;
    bool later = false;
    bool atShiftClose = false;
    bool installing = false;
};

UpdateBannerContent updateBannerContent(const UpdateState &state, bool shiftOpen);

// Offers a downloaded update of the program now, at the shift close or later; warns when the
// update is mandatory. Shows nothing unless a release is ready or installing and not dismissed.
class UpdateBanner final : public QWidget
{
    Q_OBJECT

public:
    // Both questions come from the shell. A question that fails counts as "yes": when the banner
    // cannot tell whether a sale or a shift is open, it asks before installing.
    UpdateBanner(UpdateService &updates, std::function<bool()> saleInProgress,
                 std::function<bool()> shiftOpen, QWidget *parent = nullptr);

    // The "Ahora" action: refuses during a sale, confirms with an open shift, then installs.
    void installNow();

    // The answer of a question, or true when the question fails or is missing.
    static bool ask(const std::function<bool()> &question);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    void buildBody();

    UpdateService &_updates;
    std::function<bool()> _saleInProgress;
    std::function<bool()> _shiftOpen;
    QWidget *_body = nullptr;
    int _laidOutWide = -1;
    bool _rebuilding = false;
    bool _rebuildAgain = false;
};
