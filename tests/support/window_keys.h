#pragma once

#include "ui/design/overlay/l_overlay.h"

#include <QApplication>
#include <QLineEdit>
#include <QStringList>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>
#include <optional>
#include <tuple>
#include <utility>

// Keys as the window system hands them: to the window, which gives each to the control that has
// the focus at that moment. Typed quickly, several arrive before the event loop turns.
// The window is the active one, as a person's register is: the offscreen platform may hand the
// activation elsewhere while windows come and go.
inline void activate(QWidget &window)
{
    if (!window.isActiveWindow()) {
        QApplication::setActiveWindow(&window);
    }
}

inline void typeAtTheWindow(QWidget &window, const QString &text)
{
    activate(window);
    for (const QChar typed : text) {
        QTest::keyClick(window.windowHandle(), typed.toLatin1());
    }
    QTest::qWait(40);
}

inline void keyAtTheWindow(QWidget &window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    activate(window);
    QTest::keyClick(window.windowHandle(), key, modifiers);
    QTest::qWait(60);
}

// The shown control of that key in the window, once it shows (the last one found when several
// do), or none when none shows within the time.
inline QWidget *shownIn(const QWidget &window, const QString &key, int timeoutMs = 5000)
{
    QWidget *control = nullptr;
    std::ignore = QTest::qWaitFor(
        [&] {
            for (QWidget *found : window.findChildren<QWidget *>(key)) {
                if (found->isVisible()) {
                    control = found;
                }
            }
            return control != nullptr;
        },
        timeoutMs);
    return control;
}

// A click on the enabled control of that key in the window.
inline void pressIn(QWidget &window, const QString &key)
{
    QWidget *control = window.findChild<QWidget *>(key);
    ASSERT_NE(control, nullptr) << key.toStdString();
    ASSERT_TRUE(control->isEnabled()) << key.toStdString();
    QTest::mouseClick(control, Qt::LeftButton);
}

// The field of that key in the window given the keyboard, its text replaced by the typed one.
inline void typeIn(QWidget &window, const QString &key, const QString &text)
{
    auto *field = window.findChild<QLineEdit *>(key);
    ASSERT_NE(field, nullptr) << key.toStdString();
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, text);
}

inline QString focusedControl()
{
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (top->isVisible() && top->focusWidget() != nullptr && !top->isActiveWindow()) {
            activate(*top);
        }
    }
    QWidget *focus = QApplication::focusWidget();
    return focus != nullptr ? focus->objectName() : QStringLiteral("(nada)");
}

// Tabs on at the window until the control of that key has the keyboard; whether it got there.
inline bool tabAtTheWindowTo(QWidget &window, const QString &key)
{
    for (int i = 0; i < 40 && focusedControl() != key; ++i) {
        keyAtTheWindow(window, Qt::Key_Tab);
    }
    return focusedControl() == key;
}

// Where the keyboard is, when it is not inside the topmost layer of the window.
inline std::optional<QString> outsideTheTopLayer(QWidget &window)
{
    LOverlay *overlay = LOverlay::of(&window);
    LRoute *top = overlay != nullptr ? overlay->topmost() : nullptr;
    QWidget *focus = QApplication::focusWidget();
    if (top == nullptr || (focus != nullptr && (focus == top || top->isAncestorOf(focus)))) {
        return std::nullopt;
    }
    return focus != nullptr ? focus->objectName() : QStringLiteral("(nada)");
}

// Tab and Shift+Tab twenty times each at the window: the controls the keyboard reached outside the
// topmost layer.
inline QStringList tabAroundTheTopLayer(QWidget &window)
{
    QStringList left;
    for (const auto &[key, modifiers] :
         {std::pair{Qt::Key_Tab, Qt::NoModifier}, std::pair{Qt::Key_Backtab, Qt::ShiftModifier}}) {
        for (int i = 0; i < 20; ++i) {
            keyAtTheWindow(window, key, modifiers);
            if (const std::optional<QString> outside = outsideTheTopLayer(window)) {
                left << *outside;
            }
        }
    }
    return left;
}

inline qsizetype layersOver(QWidget &window)
{
    LOverlay *overlay = LOverlay::of(&window);
    return overlay != nullptr ? overlay->routes().size() : 0;
}

// A layer that has just opened over the window: the keyboard is on its first control, Tab and
// Shift+Tab keep it inside, and Esc closes it and gives the keyboard back to what opened it.
inline void expectTheLayerHoldsTheKeyboard(QWidget &window, const QString &firstFocus, const QString &opener)
{
    const qsizetype open = layersOver(window);
    ASSERT_GT(open, 0) << "a layer stands";
    EXPECT_EQ(focusedControl(), firstFocus) << "where the layer opens";
    EXPECT_EQ(tabAroundTheTopLayer(window), QStringList()) << "Tab stays inside";
    keyAtTheWindow(window, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return layersOver(window) < open; }, 3000)) << "Esc closes it";
    QTest::qWait(60);
    EXPECT_EQ(focusedControl(), opener) << "the keyboard goes back";
}
