#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Asks every top-level window titled "Lumaro" to close, as a window manager's close button does
// (WM_DELETE_WINDOW), once the program has mapped one; gives up after thirty seconds.
constexpr const char *closeTheWindow = R"(
import ctypes, sys, time
x = ctypes.CDLL("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                         ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                         ctypes.POINTER(ctypes.c_uint)]
x.XFetchName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_char_p)]
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
x.XFlush.argtypes = [ctypes.c_void_p]
class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5), ("pad", ctypes.c_long * 12)]
display = x.XOpenDisplay(None)
if not display:
    sys.exit(2)
protocols = x.XInternAtom(display, b"WM_PROTOCOLS", 0)
delete = x.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
deadline = time.monotonic() + 30
while time.monotonic() < deadline:
    root, parent, count = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_uint()
    children = ctypes.POINTER(ctypes.c_ulong)()
    x.XQueryTree(display, x.XDefaultRootWindow(display), ctypes.byref(root), ctypes.byref(parent),
                 ctypes.byref(children), ctypes.byref(count))
    found = []
    for index in range(count.value):
        name = ctypes.c_char_p()
        if x.XFetchName(display, children[index], ctypes.byref(name)) and name.value == b"Lumaro":
            found.append(children[index])
    if found:
        for window in found:
            event = ClientMessage(type=33, window=window, message_type=protocols, format=32)
            event.data[0] = delete
            x.XSendEvent(display, window, 0, 0, ctypes.byref(event))
        x.XFlush(display)
        sys.exit(0)
    time.sleep(0.05)
sys.exit(1)
)";

// A virtual X server of the test's own, on the display number it picks.
struct VirtualDisplay
{
    VirtualDisplay()
    {
        server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        server.start(QStringLiteral("Xvfb"),
                     {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                      QStringLiteral("0"), QStringLiteral("1400x900x24"), QStringLiteral("-nolisten"),
                      QStringLiteral("tcp")});
        if (server.waitForStarted() && server.waitForReadyRead(20000)) {
            name = QStringLiteral(":") + QString::fromLatin1(server.readLine().trimmed());
        }
    }
    ~VirtualDisplay()
    {
        server.terminate();
        server.waitForFinished();
    }

    QProcess server;
    QString name;
};

} // namespace

// Closing the window ends the whole program: its screens, the register and the toolkit go in order
// and the process reports success, with no crash in the exit handlers.
TEST(HostProgram, closingTheWindowOnAFreshDataFolderEndsTheProgramCleanly)
{
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()) {
        GTEST_SKIP() << "Xvfb is not installed";
    }
    VirtualDisplay display;
    ASSERT_FALSE(display.name.isEmpty()) << "Xvfb did not start";
    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display.name);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    environment.insert(QStringLiteral("XDG_DOCUMENTS_DIR"), home.filePath(QStringLiteral("documentos")));

    QProcess program;
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(QStringLiteral(LUMARO_APP_PROGRAM), {});
    ASSERT_TRUE(program.waitForStarted());

    QProcess closer;
    closer.setProcessEnvironment(environment);
    closer.setProcessChannelMode(QProcess::ForwardedChannels);
    closer.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromLatin1(closeTheWindow)});
    ASSERT_TRUE(closer.waitForFinished(60000));
    EXPECT_EQ(closer.exitCode(), 0) << "the program's window never showed";

    if (!program.waitForFinished(60000)) {
        program.kill();
        program.waitForFinished();
        FAIL() << "the program went on after its window closed";
    }
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << "the program crashed on its way out";
    EXPECT_EQ(program.exitCode(), 0);
}
