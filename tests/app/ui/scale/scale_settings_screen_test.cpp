/*
 * Exercises the scale settings screen over a real settings repository in a temporary database,
 * with the port listing and the scale reader handed in by each test. A test saves settings if it
 * needs them, calls open(), works the controls by their object names, and compares the shown text
 * and often the stored settings. The reader may be one that fails the test when called, one held
 * back until a signal, or the configured reader on a missing port or a simulated scale. Changes
 * are stored at once and rebuild controls, so widgets should be looked up again after each change.
 */
#include "ui/scale/scale_settings_screen.h"

#include "app/ui/design/design_fixture.h"
#include "data/database/app_database.h"
#include "domain/base/errors.h"
#include "domain/cash/currency_catalog.h"
#include "l10n/money_format.h"
#include "support/pty_scale.h"
#include "support/screen_sheet.h"
#include "ui/design/buttons/l_buttons.h"
#include "ui/design/fields/l_select.h"
#include "ui/design/overlay/l_menu.h"
#include "ui/design/overlay/l_toast.h"
#include "ui/design/tokens/l_text_label.h"

#include <QApplication>
#include <QCoro/QCoroSignal>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>

#include <SQLiteCpp/Database.h>

namespace {

QCoro::Task<QStringList> noPorts()
{
    co_return QStringList{};
}

QCoro::Task<QStringList> twoPorts()
{
    co_return QStringList{QStringLiteral("COM1"), QStringLiteral("COM3")};
}

// A test reading that stays under way until the test lets it answer.
class HeldReading : public QObject
{
    Q_OBJECT

public:
    // Raised by the test's reader lambda rather than by heldReading(), so it counts how often the
    // screen asked for a reading.
    int started = 0;

signals:
    void answer();
};

// Waits for the signal, so answer() must be emitted after the reading has started; an earlier
// emission finds nobody listening and is lost. The result is shown as "Lectura: 1.500 kg".
QCoro::Task<ScaleReading> heldReading(HeldReading *held)
{
    co_await qCoro(held, &HeldReading::answer);
    co_return ScaleReading{1.5, true};
}

class ScaleSettingsScreenTest : public DesignFixture
{
protected:
    ScaleSettingsScreenTest()
        : database(AppDatabase::open(dir.filePath(QStringLiteral("caja.db"))))
        , repository(database)
    {
    }

    // Each call makes a new window and returns a screen parented to it. The settle() at the end
    // lets the port listing finish, so tests start from the loaded page.
    ScaleSettingsScreen *open(SerialPortListing listing, ScaleTestReader reader, QSize size = {1280, 800})
    {
        QWidget *window = makeWindow(size);
        auto *screen = new ScaleSettingsScreen(
            repository, currencies, std::move(listing), std::move(reader), [] {}, window);
        screen->resize(size);
        screen->show();
        settle();
        return screen;
    }

    // Settles before searching, so pending rebuilds are done. A null result means that the widget
    // is missing or hidden, which is what the tests for absent controls rely on.
    template <typename T = QWidget> T *find(const QString &key)
    {
        settle();
        // Rebuilt controls replace hidden ones that are still waiting to be deleted.
        for (T *widget : _window->findChildren<T *>(key)) {
            // Visibility is judged relative to the window, so the window's own state does not
            // matter.
            if (widget->isVisibleTo(_window.get())) {
                return widget;
            }
        }
        return nullptr;
    }

    // Gives an empty string when the label is missing, so comparing with an expected text fails
    // cleanly instead of crashing.
    QString textOf(const QString &key)
    {
        auto *label = find<LTextLabel>(key);
        return label != nullptr ? label->text() : QString();
    }

    // Chooses an entry as a user would: click the select, find the entry by the key derived from
    // its value, click it. A failed ASSERT leaves only this helper, and the test goes on after it.
    void pick(const QString &selectKey, const QString &value)
    {
        auto *select = find<LSelect>(selectKey);
        ASSERT_NE(select, nullptr) << selectKey.toStdString();
        QTest::mouseClick(select, Qt::LeftButton);
        settle();
        ASSERT_TRUE(select->menu().isOpen());
        QWidget *entry = select->menu().panel()->findChild<QWidget *>(select->itemKeyOf(value));
        ASSERT_NE(entry, nullptr) << value.toStdString();
        QTest::mouseClick(entry, Qt::LeftButton);
        // The choice may rebuild the page, so `select` should not be used past this point.
        settle();
    }

    // Imitates a scanner: the code arrives as key strokes and Return ends it. The field is cleared
    // first, or the new code would be appended to the previous one.
    void scanLabel(const QString &code)
    {
        auto *field = find<QLineEdit>(QStringLiteral("probar-etiqueta"));
        ASSERT_NE(field, nullptr);
        field->clear();
        QTest::keyClicks(field, code);
        QTest::keyClick(field, Qt::Key_Return);
        settle();
    }

    // Does not settle after the click, so the caller decides how to wait: settle() for a held
    // reading, awaitReadingResult() for a real port.
    void pressTestReading()
    {
        auto *button = find(QStringLiteral("probar-bascula"));
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // Lets a reading through a real port run until its result shows, within a bound.
    QString awaitReadingResult()
    {
        QElapsedTimer waited;
        waited.start();
        // Gives up after about five seconds. The text is then empty, so the caller's comparison
        // fails rather than the test hanging.
        while (!find(QStringLiteral("resultado-bascula")) && waited.elapsed() < 5000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return textOf(QStringLiteral("resultado-bascula"));
    }

    void saveSettings(const std::optional<QString> &port, ScaleProtocol protocol = ScaleProtocol::torrey)
    {
        // Starts from default settings, so saving here also puts the barcode format back to its
        // default.
        ScaleSettings settings;
        settings.port = port;
        settings.protocol = protocol;
        repository.save(settings);
    }

    // Declaration order matters: the folder must exist before the database is opened in it, and
    // the repository refers to the database. Destruction runs in reverse, so the database object
    // is gone before the folder is removed.
    QTemporaryDir dir;
    AppDatabase database;
    ScaleSettingsRepository repository;
    CurrencyCatalog currencies;
};

QCoro::Task<ScaleReading> refusedReading()
{
    // Fails the test even if the screen catches the exception thrown next and shows it as an
    // ordinary reading error.
    ADD_FAILURE() << "no reading was asked for";
    throw StateError(QStringLiteral("sin lectura"));
    // Not reached, but a co_return in the body is what makes this function a coroutine. The
    // exception therefore ends up in the task instead of leaving the call directly.
    co_return ScaleReading{};
}

ScaleTestReader unusedReader()
{
    return [](ScaleSettings) { return refusedReading(); };
}

TEST_F(ScaleSettingsScreenTest, withoutPortsTheCardOnlySaysSoAndTheLabelCardStillWorks)
{
    open(noPorts, unusedReader());
    EXPECT_EQ(find(QStringLiteral("cargando-puertos")), nullptr);
    EXPECT_TRUE(
        textOf(QStringLiteral("sin-puertos")).startsWith(QStringLiteral("Esta caja no encuentra puertos")));
    for (const char *absent : {"puerto", "protocolo", "probar-bascula", "resultado-bascula"}) {
        EXPECT_EQ(find(QString::fromLatin1(absent)), nullptr) << absent;
    }
    // The default format reads 20 | 12345 | 01234 | 9: prefix, product code, value and check
    // digit. The value 01234 is in grams, hence 1.234 kg.
    scanLabel(QStringLiteral("2012345012349"));
    EXPECT_EQ(textOf(QStringLiteral("resultado-etiqueta")), QStringLiteral("Clave 12345 · 1.234 kg"));
}

// Notes whether a widget was ever shown as a window of its own.
class ShownAsWindow final : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && static_cast<QWidget *>(watched)->isWindow()) {
            // Set once and not reset, so even a brief moment as a window is remembered.
            seen = true;
        }
        // Returning false lets the event go on to the widget, which behaves as if it were not
        // watched.
        return false;
    }

    bool seen = false;
};

// The label field is kept across the rebuilds that every change makes: shown as a window of its
// own, even for a moment, it takes the keyboard from the register's window.
TEST_F(ScaleSettingsScreenTest, theLabelFieldIsNeverAWindowOfItsOwn)
{
    open(noPorts, unusedReader());
    auto *field = find<QLineEdit>(QStringLiteral("probar-etiqueta"));
    ASSERT_NE(field, nullptr);
    ShownAsWindow watcher;
    // Installed after open(), so only shows caused by the later changes are judged.
    field->installEventFilter(&watcher);
    pick(QStringLiteral("formato-clave"), QStringLiteral("6"));
    scanLabel(QStringLiteral("2123456009996"));
    EXPECT_FALSE(watcher.seen);
    // The same pointer proves that the field was carried over and not replaced by a new one with
    // the same name.
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("probar-etiqueta")), field);
}

TEST_F(ScaleSettingsScreenTest, theLabelTestDecodesWithTheFormatShown)
{
    open(noPorts, unusedReader());
    struct Row
    {
        const char *name;
        const char *segment; // the value chosen before the scan, or none
        const char *code;
        QString expected;
    };
    // All rows run on one screen, so their order counts: a chosen segment stays in force until
    // another row changes it. The same code reads as 1.234 kg under weight and as an amount of
    // 1234 under price. The wrong check digit is 0 where 9 belongs, and 00123 must keep its
    // leading zeros.
    const Row rows[] = {
        {"weight", nullptr, "2012345012349", QStringLiteral("Clave 12345 · 1.234 kg")},
        {"blanks around", nullptr, " 2012345012349 ", QStringLiteral("Clave 12345 · 1.234 kg")},
        {"wrong check digit", nullptr, "2012345012340",
         QStringLiteral("No es una etiqueta de báscula con este formato")},
        {"price", "segment-price", "2012345012349",
         QStringLiteral("Clave 12345 · ") + formatMoneyCode(1234, currencies)},
        {"back to weight", "segment-weight", "2000123025001", QStringLiteral("Clave 00123 · 2.500 kg")},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        if (row.segment != nullptr) {
            QWidget *segment = find(QString::fromLatin1(row.segment));
            ASSERT_NE(segment, nullptr);
            QTest::mouseClick(segment, Qt::LeftButton);
        }
        scanLabel(QString::fromLatin1(row.code));
        EXPECT_EQ(textOf(QStringLiteral("resultado-etiqueta")), row.expected);
    }
}

TEST_F(ScaleSettingsScreenTest, formatAndValueAreSavedAtOnceWithTheirPrefixes)
{
    open(noPorts, unusedReader());
    // Taken from a default-built format, so the test follows the default prefixes instead of
    // repeating them.
    const QStringList fivePrefixes = EmbeddedBarcodeFormat{}.prefixes;
    pick(QStringLiteral("formato-clave"), QStringLiteral("6"));
    // Read back straight after the choice, since there is no separate save step. The six-digit
    // code needs one more place, so the prefix shrinks to the single digit 2 and the label stays
    // at 13 digits.
    EXPECT_EQ(repository.read().barcode.codeLength, 6);
    EXPECT_EQ(repository.read().barcode.prefixes, QStringList{QStringLiteral("2")});
    EXPECT_EQ(find<LSelect>(QStringLiteral("formato-clave"))->shownText(),
              QStringLiteral("2 + clave de 6 dígitos"));
    // Splits as 2 | 123456 | 00999 | 6, which gives code 123456 and 0.999 kg.
    scanLabel(QStringLiteral("2123456009996"));
    EXPECT_EQ(textOf(QStringLiteral("resultado-etiqueta")), QStringLiteral("Clave 123456 · 0.999 kg"));

    QTest::mouseClick(find(QStringLiteral("segment-price")), Qt::LeftButton);
    settle();
    ScaleSettings stored = repository.read();
    EXPECT_EQ(stored.barcode.value, EmbeddedValue::price);
    EXPECT_EQ(stored.barcode.codeLength, 6) << "the value keeps the length";
    EXPECT_EQ(stored.barcode.prefixes, QStringList{QStringLiteral("2")}) << "and the prefixes";

    // Going back to five digits must bring back the whole prefix list, not just the single 2, and
    // leave the price setting alone.
    pick(QStringLiteral("formato-clave"), QStringLiteral("5"));
    stored = repository.read();
    EXPECT_EQ(stored.barcode.codeLength, 5);
    EXPECT_EQ(stored.barcode.prefixes, fivePrefixes);
    EXPECT_EQ(stored.barcode.value, EmbeddedValue::price) << "the length keeps the value";
    QTest::mouseClick(find(QStringLiteral("segment-weight")), Qt::LeftButton);
    settle();
    EXPECT_EQ(repository.read().barcode.prefixes, fivePrefixes);
    EXPECT_EQ(repository.read().barcode.codeLength, 5);
}

TEST_F(ScaleSettingsScreenTest, aSavedPortThatIsGoneAsksForOneAndItsTestSaysItDidNotOpen)
{
    // This port is not among the listed COM1 and COM3, so the select shows its hint although a
    // port is stored. The reading still uses the stored port, which is why the button is enabled.
    saveSettings(QStringLiteral("/dev/no-such-scale"));
    open(twoPorts, readConfiguredScale);
    auto *port = find<LSelect>(QStringLiteral("puerto"));
    ASSERT_NE(port, nullptr);
    EXPECT_TRUE(port->showsHint());
    EXPECT_EQ(port->shownText(), QStringLiteral("Escoge el puerto"));
    auto *button = find<LPrimaryButton>(QStringLiteral("probar-bascula"));
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isEnabled()) << "a port is saved";
    pressTestReading();
    EXPECT_TRUE(awaitReadingResult().startsWith(QStringLiteral("No se pudo abrir /dev/no-such-scale")))
        << textOf(QStringLiteral("resultado-bascula")).toStdString();

    pick(QStringLiteral("puerto"), QString());
    EXPECT_EQ(repository.read().port, QStringLiteral("/dev/no-such-scale"))
        << "the empty entry changes nothing";
    // From here on a listed port is stored, so the select shows its name instead of the hint.
    pick(QStringLiteral("puerto"), QStringLiteral("COM3"));
    EXPECT_EQ(repository.read().port, QStringLiteral("COM3"));
    EXPECT_EQ(find<LSelect>(QStringLiteral("puerto"))->shownText(), QStringLiteral("COM3"));
    pick(QStringLiteral("protocolo"), QStringLiteral("mettler8217"));
    EXPECT_EQ(repository.read().protocol, ScaleProtocol::mettler8217);
    EXPECT_EQ(find<LSelect>(QStringLiteral("protocolo"))->shownText(), QStringLiteral("Mettler Toledo 8217"));
}

// A port chosen by keys (Space, the arrows, Enter) redraws the page: the keyboard stays on the port,
// and two Tabs reach "Probar lectura" (they went to the rail, where Enter paused the register).
TEST_F(ScaleSettingsScreenTest, aPortChosenByKeysKeepsTheKeyboardOnItAndTabReachesTheReading)
{
    open(twoPorts, unusedReader());
    auto *port = find<LSelect>(QStringLiteral("puerto"));
    ASSERT_NE(port, nullptr);
    port->setFocus(Qt::TabFocusReason);
    QTest::keyClick(port, Qt::Key_Space);
    settle();
    ASSERT_TRUE(port->menu().isOpen());
    const QString entry = port->itemKeyOf(QStringLiteral("COM3"));
    // Keys go to whichever widget has the focus, as from a real keyboard. The limit of five keeps
    // the loop from running forever if the entry is never reached.
    for (int i = 0; i < 5 && QApplication::focusWidget()->objectName() != entry; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    settle();
    EXPECT_EQ(repository.read().port, QStringLiteral("COM3"));
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    // Compared by name rather than by pointer, because the redraw may have replaced the select.
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("puerto"));
    QStringList walked;
    // The second Tab can reach the reading button because a port has just been stored; without one
    // the button is disabled and Tab would pass over it.
    for (int i = 0; i < 2; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        walked << QApplication::focusWidget()->objectName();
    }
    EXPECT_EQ(walked, (QStringList{QStringLiteral("protocolo"), QStringLiteral("probar-bascula")}));
}

TEST_F(ScaleSettingsScreenTest, withoutASavedPortThereIsNothingToTest)
{
    // Ports are listed but none has been saved, and it is the saved port that enables the button.
    open(twoPorts, unusedReader());
    auto *button = find<LPrimaryButton>(QStringLiteral("probar-bascula"));
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(button->isEnabled());
    EXPECT_TRUE(find<LSelect>(QStringLiteral("puerto"))->showsHint());
}

TEST_F(ScaleSettingsScreenTest, pressingTestTwiceStartsOneReading)
{
    saveSettings(QStringLiteral("COM1"));
    HeldReading held;
    open(twoPorts, [&held](ScaleSettings) {
        ++held.started;
        return heldReading(&held);
    });
    pressTestReading();
    settle();
    auto *button = find<LPrimaryButton>(QStringLiteral("probar-bascula"));
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(button->objectName(), QStringLiteral("probar-bascula"));
    // The reading is still held, so these two clicks land on a disabled button and must not raise
    // the count.
    pressTestReading();
    pressTestReading();
    settle();
    EXPECT_EQ(held.started, 1);
    // No result may show before the reading has answered.
    EXPECT_EQ(find(QStringLiteral("resultado-bascula")), nullptr);
    emit held.answer();
    settle();
    EXPECT_EQ(textOf(QStringLiteral("resultado-bascula")), QStringLiteral("Lectura: 1.500 kg"));
    EXPECT_TRUE(find<LPrimaryButton>(QStringLiteral("probar-bascula"))->isEnabled());
}

// "Probar lectura" pressed with Enter is disabled while it reads: the keyboard steps aside and comes
// back to it with the reading, so another Enter reads again.
TEST_F(ScaleSettingsScreenTest, theKeyboardComesBackToTheReadingButtonWithItsResult)
{
    saveSettings(QStringLiteral("COM1"));
    HeldReading held;
    open(twoPorts, [&held](ScaleSettings) {
        ++held.started;
        return heldReading(&held);
    });
    auto *button = find(QStringLiteral("probar-bascula"));
    ASSERT_NE(button, nullptr);
    button->setFocus(Qt::TabFocusReason);
    QTest::keyClick(button, Qt::Key_Return);
    settle();
    // Stops here if Enter started nothing, since the signal below would then have no reading to
    // complete.
    ASSERT_EQ(held.started, 1);
    emit held.answer();
    settle();
    EXPECT_EQ(textOf(QStringLiteral("resultado-bascula")), QStringLiteral("Lectura: 1.500 kg"));
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("probar-bascula"));
}

TEST_F(ScaleSettingsScreenTest, aRealScaleGivesEachOfTheFourResults)
{
    struct Row
    {
        const char *name;
        PtyScale::Behaviour behaviour;
        QString expected;
    };
    // One row for each outcome: a steady weight, a weight marked as moving, no answer at all, and
    // an answer cut off when the device goes away.
    const Row rows[] = {
        {"stable", {.answer = " 1.234 kg\r\n"}, QStringLiteral("Lectura: 1.234 kg")},
        {"moving",
         {.answer = "US 0.500 kg\r\n"},
         QStringLiteral("La báscula se está moviendo; espera a que se estabilice")},
        {"silent", {}, QStringLiteral("La báscula no contesta. Revisa el cable, el puerto y el protocolo.")},
        {"unplugged", {.answer = " 1.2", .unplugsAfterAnswer = true}, ScaleDisconnected().userMessage()},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        PtyScale scale;
        saveSettings(scale.portName());
        ScaleSettingsScreen *screen =
            open([] { return twoPorts(); },
                 [](ScaleSettings settings) {
                     // A limit of 300 ms lets the silent row end by itself, well inside the five
                     // seconds that awaitReadingResult() allows.
                     return readConfiguredScaleWithin(std::move(settings), std::chrono::milliseconds(300));
                 });
        // The simulated scale must be playing before the button is pressed, so that it can take
        // the request.
        std::jthread device = scale.play(row.behaviour);
        pressTestReading();
        EXPECT_EQ(awaitReadingResult(), row.expected);
        // Joining first means that the device thread has finished before its recorded requests are
        // read. A single "P" shows that the scale was asked once.
        device.join();
        EXPECT_EQ(scale.requests(), QByteArray("P"));
        // Removes the screen while this row's simulated scale still exists; the next row opens its
        // own pair.
        delete screen;
    }
}

TEST_F(ScaleSettingsScreenTest, aFailedSaveLeavesTheSettingsShownAsTheyWereAndSaysSo)
{
    open(noPorts, unusedReader());
    SQLite::Database &connection = database.connection();
    // Set up after open(), so only the change made by the test is refused. Inserts and updates are
    // both blocked, so the save fails whichever statement it uses, while reading still works.
    connection.exec("CREATE TRIGGER refuse_insert BEFORE INSERT ON scale_settings BEGIN "
                    "SELECT RAISE(ABORT, 'disco lleno'); END");
    connection.exec("CREATE TRIGGER refuse_update BEFORE UPDATE ON scale_settings BEGIN "
                    "SELECT RAISE(ABORT, 'disco lleno'); END");
    pick(QStringLiteral("formato-clave"), QStringLiteral("6"));
    EXPECT_EQ(find<LSelect>(QStringLiteral("formato-clave"))->shownText(),
              QStringLiteral("20–29 + clave de 5 dígitos (estándar GS1, Torrey)"));
    auto *toast = _window->findChild<LToast *>();
    ASSERT_NE(toast, nullptr);
    EXPECT_EQ(toast->message(),
              QStringLiteral("No se pudo guardar el cambio; la báscula sigue como estaba."));
    // A five-digit label still decodes, which shows that the refused six-digit choice did not
    // linger in the screen's state.
    scanLabel(QStringLiteral("2012345012349"));
    EXPECT_EQ(textOf(QStringLiteral("resultado-etiqueta")), QStringLiteral("Clave 12345 · 1.234 kg"))
        << "labels still read with the stored format";
}

TEST_F(ScaleSettingsScreenTest, rendersAtEachWidth)
{
    saveSettings(QStringLiteral("COM3"));
    for (const int width : {1280, 800, 500}) {
        ScaleSettingsScreen *screen = open(twoPorts, unusedReader(), {width, 800});
        // Scanned so that the saved picture also contains a label result.
        scanLabel(QStringLiteral("2012345012349"));
        EXPECT_LE(screen->findChild<LSelect *>(QStringLiteral("formato-clave"))->width(), width);
        saveSheet(*screen, QStringLiteral("scale-settings-%1").arg(width));
        delete screen;
    }
}

} // namespace

#include "scale_settings_screen_test.moc"

// Tab walks the screen as it reads, every choice included, and stops on nothing it does not show.
TEST_F(ScaleSettingsScreenTest, tabWalksEveryControlAsTheScreenReads)
{
    open(twoPorts, unusedReader());
    auto *back = find<QWidget>(QStringLiteral("modulo-volver"));
    ASSERT_NE(back, nullptr);
    back->setFocus(Qt::TabFocusReason);
    QStringList walked;
    // Six steps end on the protocol select. No port is saved here, so the reading button is
    // disabled and is not part of the walk.
    for (int i = 0; i < 6; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        settle();
        walked << QApplication::focusWidget()->objectName();
    }
    EXPECT_EQ(walked, (QStringList{"segment-weight", "segment-price", "formato-clave", "probar-etiqueta",
                                   "puerto", "protocolo"}));
    auto *port = find<LSelect>(QStringLiteral("puerto"));
    port->setFocus(Qt::TabFocusReason);
    QTest::keyClick(port, Qt::Key_Space);
    settle();
    EXPECT_TRUE(port->menu().isOpen()) << "Space opens the list from the keyboard";
}
