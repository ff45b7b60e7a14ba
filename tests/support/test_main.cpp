#if defined(LUMARO_TEST_WIDGETS)
#include <QApplication>
#else
#include <QCoreApplication>
#endif

#include <gtest/gtest.h>

// A core test program gets a QCoreApplication, so that timers, sockets and coroutines have their
// loop; an application test program a QApplication on the offscreen platform, so that it can make
// widgets.
int main(int argc, char **argv)
{
#if defined(LUMARO_TEST_WIDGETS)
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
#else
    QCoreApplication application(argc, argv);
#endif
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
