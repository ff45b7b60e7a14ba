#pragma once

#include "ui/design/buttons/l_tap.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

class LMenuController;
class LRoute;

// One entry of a tools menu.
struct STool
{
    QString id{};
    QString label{};
    QString icon{};
    std::function<void()> action{};
    bool enabled = true;
};

// The tools the shell hands to modules, by module name, for the screens inside it.
class SModuleTools final : public QWidget
{
    Q_OBJECT

public:
    SModuleTools(QHash<QString, QList<STool>> tools, QWidget *child, QWidget *parent = nullptr);

    // The tools registered under the name by the nearest registry above the place; none when
    // there is no registry or no such name.
    static QList<STool> of(const QWidget *place, const QString &name);

private:
    QHash<QString, QList<STool>> _tools;
};

struct SToolsButtonSpec
{
    QList<STool> tools{};
    bool labelled = false;
    QString name{};
    std::optional<qreal> height{};
    std::optional<qreal> width{};
    // Lets the screen open and close the menu itself; without one the button keeps its own.
    LMenuController *controller = nullptr;
};

// The "Herramientas" button and its menu of tools; with no tools it is disabled.
class SToolsButton final : public LTapSurface
{
    Q_OBJECT

public:
    explicit SToolsButton(SToolsButtonSpec spec, QWidget *parent = nullptr);

    bool isLabelled() const;
    LMenuController &menu() { return *_menu; }
    // Opens the menu when closed and closes it when open.
    void toggle();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal buttonHeight() const;

    SToolsButtonSpec _spec;
    LMenuController *_menu;
};

// Makes a side sheet's content; the route is where the content closes the sheet with its result.
using SSideSheetBuilder = std::function<QWidget *(LRoute &route)>;

// Lays a side sheet over the context's window at its right edge, 420 wide (the whole width on a
// phone), behind a barrier of ink at 16 %. A tap on the barrier or Esc closes it with no result.
LRoute *showSideSheet(QWidget *context, const SSideSheetBuilder &builder, const QString &key,
                      std::function<void(const QVariant &)> onClosed = {});
QCoro::Task<QVariant> showSideSheetAsync(QWidget *context, SSideSheetBuilder builder, QString key);
