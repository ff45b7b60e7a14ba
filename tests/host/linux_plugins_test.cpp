#include "linux_plugins.h"

#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <gtest/gtest.h>

// The file dialogs stand over the register's window, not as windows of their own (one of its own
// opens behind a full-screen register), and once closed give the keyboard back to that window:
// without a window manager nobody else does, and the keys typed next reached no window.
TEST(LinuxFileSelector, itsDialogsStandOverTheRegistersWindow)
{
    QWidget window;
    window.resize(800, 600);
    window.show();
    LinuxFileSelector files;
    struct Row
    {
        const char *name;
        std::function<std::optional<QString>()> ask;
    };
    const Row rows[] = {
        {"open",
         [&] { return files.openFile(QStringLiteral("Importar catálogo"), QStringLiteral("CSV (*.csv)")); }},
        {"save",
         [&] { return files.saveFile(QStringLiteral("Guardar"), QStringLiteral("r.csv"), QString()); }},
        {"folder", [&] { return files.pickFolder(QStringLiteral("Carpeta")); }}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // The person presses a button of the register's window to ask for the dialog.
        QApplication::setActiveWindow(&window);
        QWidget *over = nullptr;
        bool opened = false;
        QTimer watch;
        watch.setInterval(10);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
                opened = true;
                over = dialog->parentWidget();
                watch.stop();
                dialog->reject();
            }
        });
        watch.start();
        EXPECT_FALSE(row.ask().has_value()) << "a dialog closed without a choice gives none";
        EXPECT_TRUE(opened);
        EXPECT_EQ(over, &window);
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &window; }, 2000))
            << "the keyboard is given back to the window";
    }
}
