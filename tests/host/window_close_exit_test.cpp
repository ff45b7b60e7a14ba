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

// Waits for the program's window to show (mapped, larger than a stub), then for the X input focus
// to rest on it or one of its children; answers 0 when it does within ten seconds, 1 when the focus
// stays elsewhere, 3 when no window showed. There is no window manager to hand the focus over.
constexpr const char *waitForTheKeyboard = R"(
import ctypes, sys, time
x = ctypes.CDLL("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                         ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                         ctypes.POINTER(ctypes.c_uint)]
x.XFetchName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_char_p)]
x.XGetInputFocus.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_int)]
class Attributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", ctypes.c_ulong), ("class_", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int),
                ("backing_planes", ctypes.c_ulong), ("backing_pixel", ctypes.c_ulong),
                ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong), ("map_installed", ctypes.c_int),
                ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]
x.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(Attributes)]
display = x.XOpenDisplay(None)
if not display:
    sys.exit(2)
def shown():
    root, parent, count = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_uint()
    children = ctypes.POINTER(ctypes.c_ulong)()
    x.XQueryTree(display, x.XDefaultRootWindow(display), ctypes.byref(root), ctypes.byref(parent),
                 ctypes.byref(children), ctypes.byref(count))
    for index in range(count.value):
        name = ctypes.c_char_p()
        attributes = Attributes()
        if x.XFetchName(display, children[index], ctypes.byref(name)) and name.value == b"Lumaro" \
                and x.XGetWindowAttributes(display, children[index], ctypes.byref(attributes)) \
                and attributes.map_state == 2 and attributes.width > 100:
            return children[index]
    return None
def inside(window, focus):
    while focus not in (0, 1):
        if focus == window:
            return True
        root, parent, count = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_uint()
        children = ctypes.POINTER(ctypes.c_ulong)()
        if not x.XQueryTree(display, focus, ctypes.byref(root), ctypes.byref(parent),
                            ctypes.byref(children), ctypes.byref(count)):
            return False
        focus = parent.value
    return False
deadline = time.monotonic() + 30
window = None
while window is None and time.monotonic() < deadline:
    window = shown()
    time.sleep(0.05)
if window is None:
    sys.exit(3)
deadline = time.monotonic() + 10
while time.monotonic() < deadline:
    focus, revert = ctypes.c_ulong(), ctypes.c_int()
    x.XGetInputFocus(display, ctypes.byref(focus), ctypes.byref(revert))
    if inside(window, focus.value):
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

// The real program on a fresh data folder, on an X server of its own with no window manager.
struct ProgramOnItsOwnDisplay
{
    ProgramOnItsOwnDisplay()
    {
        if (display.name.isEmpty()) {
            return;
        }
        environment.insert(QStringLiteral("DISPLAY"), display.name);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
        environment.insert(QStringLiteral("XDG_DOCUMENTS_DIR"), home.filePath(QStringLiteral("documentos")));
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(QStringLiteral(LUMARO_APP_PROGRAM), {});
    }
    ~ProgramOnItsOwnDisplay()
    {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished();
        }
    }

    // Runs a script against the display; its exit code, or -1 when it did not end in a minute.
    int run(const char *script)
    {
        QProcess python;
        python.setProcessEnvironment(environment);
        python.setProcessChannelMode(QProcess::ForwardedChannels);
        python.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromLatin1(script)});
        if (!python.waitForFinished(60000)) {
            python.kill();
            python.waitForFinished();
            return -1;
        }
        return python.exitCode();
    }

    VirtualDisplay display;
    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QProcess program;
};

} // namespace

// Closing the window ends the whole program: its screens, the register and the toolkit go in order
// and the process reports success, with no crash in the exit handlers.
TEST(HostProgram, closingTheWindowOnAFreshDataFolderEndsTheProgramCleanly)
{
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()) {
        GTEST_SKIP() << "Xvfb is not installed";
    }
    ProgramOnItsOwnDisplay run;
    ASSERT_FALSE(run.display.name.isEmpty()) << "Xvfb did not start";
    ASSERT_TRUE(run.program.waitForStarted());

    EXPECT_EQ(run.run(closeTheWindow), 0) << "the program's window never showed";

    if (!run.program.waitForFinished(60000)) {
        FAIL() << "the program went on after its window closed";
    }
    EXPECT_EQ(run.program.exitStatus(), QProcess::NormalExit) << "the program crashed on its way out";
    EXPECT_EQ(run.program.exitCode(), 0);
}

// A register often runs on an X server without a window manager (a kiosk, a small box): nobody but
// the program gives its window the keyboard. Without it the toolkit takes the window for inactive,
// so no control shows a focus ring or a caret, and a dialog's Tab starts over from its first stop.
TEST(HostProgram, itsWindowTakesTheKeyboardWithoutAWindowManager)
{
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()) {
        GTEST_SKIP() << "Xvfb is not installed";
    }
    ProgramOnItsOwnDisplay run;
    ASSERT_FALSE(run.display.name.isEmpty()) << "Xvfb did not start";
    ASSERT_TRUE(run.program.waitForStarted());

    const int answer = run.run(waitForTheKeyboard);
    ASSERT_NE(answer, 3) << "the program's window never showed";
    EXPECT_EQ(answer, 0) << "the keyboard stayed away from the program's window";

    EXPECT_EQ(run.run(closeTheWindow), 0);
    EXPECT_TRUE(run.program.waitForFinished(60000));
}
