// The character engine and the calendar's use of it: the request queue, the gestures after
// each speech, the hide after speaking, the character file, the home position and the date.
#include "agent/acsfile.h"
#include "agent/agent.h"
#include "agent/agentoptions.h"
#include "agent/characterwindow.h"
#include "agent/propertysheet.h"
#include "agent/speechrules.h"
#include "agenttestkit.h"
#include "agent/characterhost.h"
#include "app/application.h"
#include "app/optionmenu.h"
#include "face/frm_main.h"
#include "scheduler/appointmentscheduler.h"
#include "settings/settings.h"
#include "testhome.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QSlider>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QtEndian>
#include <QtTest>

#include <zlib.h>

namespace {

// Turns the spy's record into a list of strings. With no filter it gives the first argument, the
// request's name, of each emission in order. With a filter it gives the second argument of only
// the emissions whose request equals the filter. For example, emissions ("Show", "") and ("Speak",
// "Hi") give {"Show", "Speak"}, or {"Hi"} when filtered by "Speak". Every emission must carry at
// least one argument, and two whenever a filter is given.
QStringList carriedOut(const QSignalSpy &spy, const QString &only = QString())
{
    QStringList out;
    for (const QList<QVariant> &call : spy) {
        const QString request = call.at(0).toString();
        if (only.isEmpty())
            out << request;
        else if (request == only)
            out << call.at(1).toString();
    }
    return out;
}

// Long enough that the voice is still busy after the four seconds of the stop test and the five
// seconds of the hide test. Both tests assert that the speech is still under way at those points,
// so shortening this text would break them.
const QString LongSpeech = QStringLiteral(
    "This is a long announcement that goes on and on, so that the voice is still busy "
    "when five seconds have passed, and the hide has to wait for it to end. "
    "It tells of a dentist at nine, a meeting at ten and lunch with an old friend at one.");

} // namespace

// The windows here are destroyed, not unloaded: unloading ends the application's event loop,
// after which no message box of a later test could wait for its button.
class tst_character : public QObject {
    Q_OBJECT
    TestHome m_home;

private slots:
    // Turns off the sound device once for the whole run, so no test depends on real audio output
    // or on a device being present.
    void initTestCase() { AudioOut::setDeviceEnabled(false); }

    // Each test starts from an emptied test home, a fresh copy of the character file and the set
    // clock at a fixed morning. The log test checks its first timestamp against that moment, and
    // saydateSpeaksToday speaks that day.
    void init()
    {
        m_home.clear();
        installMax();
        Clock::setNow(QDateTime(QDate(2026, 6, 3), QTime(9, 0, 0)));
    }

    // Undoes init's setNow, so the set time and whatever the tests advanced it by do not carry
    // into the next test.
    void cleanup() { Clock::reset(); }

    // ---- The queue ----

    void requestsRunInOrder()
    {
        // No parent. The agent and everything it loads live only for this test, which is why these
        // windows are destroyed rather than unloaded.
        Agent agent(nullptr);
        QVERIFY(agent.Characters()->Load(QStringLiteral("Max"), QStringLiteral("max.acs")));
        AgentCharacter *max = agent.Characters()->Item(QStringLiteral("Max"));
        QSignalSpy spy(max, &AgentCharacter::requestCarriedOut);
        max->Show();
        max->Speak(QStringLiteral("Hello there"));
        max->Play(QStringLiteral("Greet"));
        max->Hide();
        // Show is carried out at once: the spy holds it before any time has passed. Speak, Play
        // and Hide wait in the queue behind it.
        QCOMPARE(carriedOut(spy), QStringList{"Show"});
        QVERIFY(max->isShown());
        // 1.5 s is past the showing, so the speech has begun but not ended. Its request is
        // reported as carried out when it starts, not when it ends.
        runFor(max, 1500);
        QCOMPARE(carriedOut(spy), (QStringList{"Show", "Speak"}));
        QCOMPARE(max->animationName(), QStringLiteral("Speak"));
        // Twenty more seconds let the speech, the gesture and the hide all finish, leaving the
        // character hidden and idle.
        runFor(max, 20000);
        QCOMPARE(carriedOut(spy), (QStringList{"Show", "Speak", "Play", "Hide"}));
        QVERIFY(!max->isShown());
        QVERIFY(!max->isBusy());
    }

    // Stop must end the speech mid-word and also throw away the Play and Hide still queued, not
    // merely skip ahead to them.
    void stopDropsTheSpeechAndEverythingQueued()
    {
        Agent agent(nullptr);
        agent.Characters()->Load(QStringLiteral("Max"), QStringLiteral("max.acs"));
        AgentCharacter *max = agent.Characters()->Item(QStringLiteral("Max"));
        max->Show();
        max->Speak(LongSpeech);
        max->Play(QStringLiteral("Pleased"));
        max->Hide();
        // Four seconds into the long speech, the balloon shows only a beginning of the text. The
        // next three checks establish that it really is partway through.
        runFor(max, 4000);
        QCOMPARE(max->animationName(), QStringLiteral("Speak"));
        QVERIFY(!max->balloonText().isEmpty());
        QVERIFY(LongSpeech.startsWith(max->balloonText()));
        QVERIFY(max->balloonText().size() < LongSpeech.size());

        // Made after the queue was filled, so it counts only what follows Stop.
        QSignalSpy spy(max, &AgentCharacter::requestCarriedOut);
        max->Stop();
        QVERIFY(!max->isBusy());
        QVERIFY(max->balloonText().isEmpty());
        QCOMPARE(max->animationName(), QStringLiteral("RestPose"));
        // A minute with nothing carried out but Stop proves the queued Play and Hide are gone. The
        // character stays shown because its Hide was dropped.
        runFor(max, 60000);
        QCOMPARE(carriedOut(spy), QStringList{"Stop"});
        QVERIFY(max->isShown());
    }

    // The options window's Stop can cut a showing short; the figure must still hide later.
    void stopDuringTheShowingLeavesAFigureThatHides()
    {
        // Only 300 ms of the showing run before Stop, so the window is caught mid-appearance. A
        // Hide sent after that must still take the window away.
        Agent agent(nullptr);
        agent.Characters()->Load(QStringLiteral("Max"), QStringLiteral("max.acs"));
        AgentCharacter *max = agent.Characters()->Item(QStringLiteral("Max"));
        max->Show();
        runFor(max, 300);
        max->Stop();
        QVERIFY(max->window()->isVisible());
        max->Hide();
        runFor(max, 3000);
        QVERIFY(!max->isShown());
        QVERIFY(!max->window()->isVisible());
    }

    // say stops the character and shows it again: a speech asked for while it is still
    // appearing (the welcome at start-up) must wait for the rest of that showing only, and
    // never see it begin again from the first frame.
    void aShowingCutShortGoesOnWithTheNextShow_data()
    {
        // Read as a fraction of the showing's length: 0.0 cuts before any frame, 0.75 after three
        // quarters of it.
        QTest::addColumn<double>("cutAt"); // the part of the showing played before the cut
        QTest::newRow("at once") << 0.0;
        QTest::newRow("early") << 0.3;
        QTest::newRow("near its end") << 0.75;
    }

    void aShowingCutShortGoesOnWithTheNextShow()
    {
        QFETCH(double, cutAt);
        Agent agent(nullptr);
        agent.Characters()->Load(QStringLiteral("Max"), QStringLiteral("max.acs"));
        AgentCharacter *max = agent.Characters()->Item(QStringLiteral("Max"));
        const CharacterAnimation *showing = max->file().animation(QStringLiteral("Show"));
        QVERIFY(showing);
        // Length of the showing in ms, taken from the file itself. For example, 20 frames of 60 ms
        // give 1200 ms, and a cutAt of 0.3 then gives a cut at 360 ms.
        const qint64 showingMs = qint64(showing->frames.size()) * max->file().frameMs();
        const int cutAtMs = int(cutAt * showingMs);
        // With a very short showing, a resumed one and a restarted one would finish within the
        // test's tolerance of each other, and the check would prove nothing.
        QVERIFY(showingMs >= 300); // long enough to tell a resumed showing from a new one

        max->Show();
        // Queued behind the first Show, so Stop has something waiting to drop.
        max->Play(QStringLiteral("Pleased"));
        runFor(max, cutAtMs);
        // Started only now, so the Stop, the new Show and the Speak are all it sees.
        QSignalSpy spy(max, &AgentCharacter::requestCarriedOut);
        max->Stop();
        max->Show();
        max->Speak(QStringLiteral("Welcome"));
        // The second Show is carried out at once and carries on with the interrupted showing,
        // instead of the rest pose or a fresh start.
        QCOMPARE(max->animationName(), QStringLiteral("Show"));
        QCOMPARE(carriedOut(spy), (QStringList{"Stop", "Show"}));

        // Steps the set clock 10 ms at a time, up to five seconds, until the speech starts. The
        // total waited then measures how much of the showing was still to play.
        qint64 waited = 0;
        while (waited < 5000 && !carriedOut(spy).contains(QLatin1String("Speak"))) {
            runFor(max, 10);
            waited += 10;
        }
        QCOMPARE(carriedOut(spy), (QStringList{"Stop", "Show", "Speak"}));
        // The wait must match the rest of the showing within 60 ms either way. With a 1200 ms
        // showing cut at 360 ms, Speak must start between 780 and 900 ms. A showing started again
        // from its first frame would take about 1200 ms and fail this upper bound.
        QVERIFY2(waited <= showingMs - cutAtMs + 60, qPrintable(QString::number(waited)));
        QVERIFY2(waited >= showingMs - cutAtMs - 60, qPrintable(QString::number(waited)));
    }

    // The character's pictures are stored at twice the size they are shown at: each pixel
    // shown is the mean of the four it stands for, see-through ones weighing by how little
    // they cover, and each lands in its own place.
    void aFrameStoredAtTwiceItsSizeIsShownHalved_data()
    {
        // The four colours of each 2×2 block of the stored image. They are indexed by (y % 2) * 2
        // + x % 2: top left 0, top right 1, bottom left 2, bottom right 3.
        QTest::addColumn<QList<QRgb>>("block"); // top left, top right, bottom left, bottom right
        QTest::addColumn<QRgb>("shown");
        const QRgb red = qRgba(255, 0, 0, 255), blue = qRgba(0, 0, 255, 255);
        const QRgb white = qRgba(255, 255, 255, 255), clear = qRgba(0, 0, 0, 0);
        // Red is 255, 0, 0, 255 across the block, mean 127.5, rounded to 128. Blue gives the same
        // by symmetry, and green stays 0.
        QTest::newRow("solid colours mix") << QList<QRgb>{red, blue, blue, red} << qRgba(128, 0, 128, 255);
        // Alpha averages to 127.5, rounded to 128. The clear pixels add no weight to the colour,
        // so white stays 255 rather than being greyed to about 128.
        QTest::newRow("half see-through") << QList<QRgb>{white, white, clear, clear} << qRgba(255, 255, 255, 128);
        // Only one pixel of four covers: alpha 63.75, rounded to 64. The colour is still the pure
        // white of that one pixel.
        QTest::newRow("mostly see-through") << QList<QRgb>{clear, white, clear, clear} << qRgba(255, 255, 255, 64);
    }

    void aFrameStoredAtTwiceItsSizeIsShownHalved()
    {
        QFETCH(QList<QRgb>, block);
        QFETCH(QRgb, shown);
        const QSize size(40, 30);
        CharacterWindow window(size);
        // Twice the shown size, 80 × 60, tiled so that every 2×2 block repeats the row's four
        // colours.
        QImage stored(size * 2, QImage::Format_ARGB32);
        for (int y = 0; y < stored.height(); ++y) {
            for (int x = 0; x < stored.width(); ++x)
                stored.setPixel(x, y, block.at((y % 2) * 2 + x % 2));
        }
        // One block apart from the rest shows where each pixel lands.
        const QPoint marked(7, 11);
        const QRgb green = qRgba(0, 255, 0, 255);
        // k % 2 steps across and k / 2 steps down, covering the block's four pixels.
        for (int k = 0; k < 4; ++k)
            stored.setPixel(marked.x() * 2 + k % 2, marked.y() * 2 + k / 2, green);

        const CharacterWindow::Frame frame = window.prepare(stored);
        QImage picture = frame.picture.toImage().convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(picture.size(), size);
        // Allows one step of rounding per channel, since the exact halving arithmetic is the
        // window's own.
        const auto near = [](QRgb a, QRgb b) {
            return qAbs(qRed(a) - qRed(b)) <= 1 && qAbs(qGreen(a) - qGreen(b)) <= 1
                && qAbs(qBlue(a) - qBlue(b)) <= 1 && qAbs(qAlpha(a) - qAlpha(b)) <= 1;
        };
        // Where the desktop does not composite, a pixel is solid or cut away.
        const QRgb expected = CharacterWindow::desktopComposites() ? shown
            : qAlpha(shown) >= 128 ? (shown | 0xff000000u) : 0u;
        // Checks both corners, plus the pixels just right of and just below the marked one. These
        // neighbours must hold the mix, not green, so the green block did not spill or shift.
        for (const QPoint &at : {QPoint(0, 0), QPoint(marked.x() + 1, marked.y()),
                                 QPoint(marked.x(), marked.y() + 1), QPoint(size.width() - 1, size.height() - 1)}) {
            const QRgb pixel = picture.pixel(at);
            QVERIFY2(near(pixel, expected), qPrintable(QStringLiteral("(%1, %2): %3")
                                                          .arg(at.x()).arg(at.y()).arg(pixel, 8, 16, QLatin1Char('0'))));
        }
        // Compared exactly: all four of its stored pixels were green, so no rounding applies.
        QCOMPARE(picture.pixel(marked), green);
    }

    void balloonShowsTheWholeTextAtTheEnd()
    {
        Agent agent(nullptr);
        agent.Characters()->Load(QStringLiteral("Max"), QStringLiteral("max.acs"));
        AgentCharacter *max = agent.Characters()->Item(QStringLiteral("Max"));
        max->Show();
        max->Speak(QStringLiteral("Buy <milk> & \\emp\\bread"));
        runFor(max, 1200); // the showing
        QString shown;
        // Revealed word by word: every state is a beginning of the literal text.
        for (int i = 0; i < 100 && max->animationName() == QLatin1String("Speak"); ++i) {
            QVERIFY(QStringLiteral("Buy <milk> & bread").startsWith(max->balloonText()));
            shown = max->balloonText();
            runFor(max, 50);
        }
        // At the speech's end the balloon holds the whole text, not just the last beginning that
        // was sampled.
        QCOMPARE(max->balloonText(), QStringLiteral("Buy <milk> & bread"));
        // Once the speech is over, the balloon empties within these five seconds.
        runFor(max, 5000);
        QVERIFY(max->balloonText().isEmpty()); // gone shortly after
    }

    // Checked from outside by the end-to-end runs: the exact line format matters.
    void logRecordsEachRequestCarriedOut()
    {
        const QString log = m_home.path() + QStringLiteral("/agent.log");
        // Set before the agent exists and removed after its block has destroyed it. Only the
        // requests made inside that block go to this file.
        qputenv("VOCADIA_AGENT_LOG", QFile::encodeName(log));
        {
            Agent agent(nullptr);
            // Asked for as Max.acs although max.acs is installed. The log still records the load
            // as Load=Max.
            agent.Characters()->Load(QStringLiteral("Max"), QStringLiteral("Max.acs"));
            AgentCharacter *max = agent.Characters()->Item(QStringLiteral("Max"));
            // Logged as "300 -20": x and y are separated by a space, and a negative y is kept.
            max->MoveTo(300, -20);
            max->Show();
            max->Speak(QStringLiteral("\\emp\\Tea & <cake>\nat four"));
            max->Play(QStringLiteral("Greet"));
            // A gesture the character does not have is missing from the expected list. It is never
            // carried out, so it is never logged.
            max->Play(QStringLiteral("NoSuchGesture"));
            runFor(max, 20000);
            max->Stop();
            max->Hide();
            runFor(max, 3000);
            agent.Characters()->Unload(QStringLiteral("Max"));
        }
        qunsetenv("VOCADIA_AGENT_LOG");

        QFile file(log);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Empty pieces are skipped, so a newline at the end of the file does not count as a
        // record.
        const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
        QStringList requests;
        for (const QString &line : lines) {
            const QStringList fields = line.split(u'\t');
            // Each record has three tab-separated fields: the time, the request's name, and its
            // argument, which may be empty.
            QCOMPARE(fields.size(), 3);
            QVERIFY2(QDateTime::fromString(fields.at(0), QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")).isValid(),
                     qPrintable(fields.at(0)));
            requests << fields.at(1) + u'=' + fields.at(2);
        }
        QCOMPARE(requests, (QStringList{"Load=Max", "MoveTo=300 -20", "Show=",
                                        "Speak=\\emp\\Tea & <cake> at four", "Play=Greet",
                                        "Stop=", "Hide=", "Unload=Max"}));
        // The first record bears the set clock's time to the millisecond, so the log takes its
        // times from the set clock.
        QVERIFY(lines.first().startsWith(QStringLiteral("2026-06-03T09:00:00.000\t")));
    }

    void balloonStaysOnTheScreen_data()
    {
        // Each coordinate is 0 or 1. The character is placed at the screen's top or left edge, or
        // 100 px short of its right or bottom edge. At 1, the 128 px figure reaches 28 px past the
        // edge.
        QTest::addColumn<QPoint>("corner"); // where the character stands, as a fraction of the screen
        QTest::newRow("top left") << QPoint(0, 0);
        QTest::newRow("top right") << QPoint(1, 0);
        QTest::newRow("bottom left") << QPoint(0, 1);
        QTest::newRow("bottom right") << QPoint(1, 1);
    }

    void balloonStaysOnTheScreen()
    {
        QFETCH(QPoint, corner);
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        const QSize figure(128, 128);
        const QRect character(QPoint(screen.left() + corner.x() * (screen.width() - 100),
                                     screen.top() + corner.y() * (screen.height() - 100)),
                              figure);
        BalloonWindow balloon;
        balloon.present(QStringLiteral("A rather long reminder that wraps over a few lines of the "
                                       "balloon, to see that all of it stays where it can be read."),
                        character);
        // The whole balloon must fit inside the available geometry, whichever side of the figure
        // it was placed on.
        QVERIFY2(screen.contains(balloon.geometry()), qPrintable(QStringLiteral("%1,%2 %3x%4")
            .arg(balloon.x()).arg(balloon.y()).arg(balloon.width()).arg(balloon.height())));
        // The balloon may touch the figure's margin but not its middle: the rectangle shrunk by 20
        // px on each side, 88 × 88.
        QVERIFY(!balloon.geometry().intersects(character.adjusted(20, 20, -20, -20)));
    }

    // ---- say, sayagain and the hide after speaking ----

    void gesturesRotateOverNineSpeeches()
    {
        // A full Application with the character loaded, so say and sayagain run through the
        // calendar's own character host.
        Application window;
        window.load(true);
        QVERIFY(window.character()->agentchar);
        QSignalSpy spy(window.character()->agentchar, &AgentCharacter::requestCarriedOut);
        for (int i = 0; i < 9; ++i) {
            // Even turns use say and odd turns sayagain. Both kinds take the next gesture from the
            // rotation.
            i % 2 ? window.character()->sayagain(QStringLiteral("Hello")) : window.character()->say(QStringLiteral("Hello"));
            // Eight seconds per speech let each speech and its gesture finish before the next one
            // starts.
            runFor(window.character()->agentchar, 8000);
        }
        // The ninth gesture repeats the first, so the rotation has wrapped. The count then stands
        // at 1, as the next check requires.
        QCOMPARE(carriedOut(spy, QStringLiteral("Play")),
                 (QStringList{"Pleased", "Search", "Explain", "Read", "Decline", "Greet",
                              "Confused", "Suggest", "Pleased"}));
        QCOMPARE(window.character()->gesturecount, 1);
    }

    void twoQuickSpeechesAdvanceTheCountByTwo()
    {
        Application window;
        window.load(true);
        // Lets whatever the start-up queued run out first, so only the two speeches below are
        // seen.
        runFor(window.character()->agentchar, 5000);
        QSignalSpy spy(window.character()->agentchar, &AgentCharacter::requestCarriedOut);
        window.character()->say(QStringLiteral("First"));
        window.character()->say(QStringLiteral("Second"));
        runFor(window.character()->agentchar, 8000);
        // Both says advance the count, but only one gesture is played: the second speech replaced
        // the first before its gesture ran.
        QCOMPARE(window.character()->gesturecount, 2);
        QCOMPARE(carriedOut(spy, QStringLiteral("Play")), QStringList{"Search"});
        // The first speech is cut off as the second begins.
        QCOMPARE(carriedOut(spy, QStringLiteral("Speak")), (QStringList{"First", "Second"}));
    }

    void hideWaitsForALongSpeech()
    {
        // With hide on, each say starts the five-second timersaid.
        Settings::save(QStringLiteral("hide"), QStringLiteral("True"));
        QWidget calendar;
        CharacterHost window(&calendar);
        window.loadcharacter();
        AgentCharacter *max = window.agentchar;
        QSignalSpy spy(max, &AgentCharacter::requestCarriedOut);
        window.say(LongSpeech);
        // The timer runs on real time, not on the set clock. Its tick is therefore called by hand
        // below, after runFor has moved the set clock on by the same five seconds.
        QCOMPARE(window.timersaid->interval(), 5000);
        QVERIFY(window.timersaid->isActive());
        runFor(max, 5000);
        window.timersaid_Timer(); // the timer's tick, five seconds on
        // The tick leaves the interval at 0. The hide is now left to follow the speech through the
        // queue, instead of being timed again.
        QCOMPARE(window.timersaid->interval(), 0);
        runFor(max, 1000);
        // A second after the tick the long speech is still going. The character must still be
        // shown and speaking, so the hide has waited.
        QVERIFY2(max->isShown(), "hidden while still speaking");
        QCOMPARE(max->animationName(), QStringLiteral("Speak"));
        runFor(max, 60000);
        QVERIFY(!max->isShown());
        const QStringList order = carriedOut(spy);
        // From the speech onward, the gesture comes before the hide, and the hide is last.
        QCOMPARE(order.mid(order.indexOf(QStringLiteral("Speak"))),
                 (QStringList{"Speak", "Play", "Hide"}));
    }

    void sayagainCancelsThePendingHide()
    {
        Settings::save(QStringLiteral("hide"), QStringLiteral("True"));
        QWidget calendar;
        CharacterHost window(&calendar);
        window.loadcharacter();
        window.say(QStringLiteral("Now"));
        QVERIFY(window.timersaid->isActive());
        // A sayagain while the hide is pending stops timersaid and clears its interval, so the
        // figure stays up for the repeated speech.
        window.sayagain(QStringLiteral("Help"));
        QVERIFY(!window.timersaid->isActive());
        QCOMPARE(window.timersaid->interval(), 0);
    }

    void hideOptionToggles()
    {
        Application window;
        window.load(true);
        QSignalSpy spy(window.character()->agentchar, &AgentCharacter::requestCarriedOut);
        // Each trigger flips the saved hide setting and the mark together, and announces the new
        // state by speech.
        window.options()->mnu_hide->trigger();
        QCOMPARE(Settings::get(QStringLiteral("hide"), QString()), QStringLiteral("True"));
        QVERIFY(window.options()->mnu_hide->isChecked());
        // The confirmation is a say made with hide now on, so it starts the hide timer like any
        // other speech.
        QVERIFY(window.character()->timersaid->isActive()); // that confirmation is itself followed by the hide
        runFor(window.character()->agentchar, 4000);
        window.options()->mnu_hide->trigger();
        runFor(window.character()->agentchar, 4000);
        QCOMPARE(Settings::get(QStringLiteral("hide"), QString()), QStringLiteral("False"));
        QVERIFY(!window.options()->mnu_hide->isChecked());
        QCOMPARE(carriedOut(spy, QStringLiteral("Speak")),
                 (QStringList{"I will hide 5 seconds after speaking!",
                              "I will no longer hide after speaking!"}));

        // The sound-effects item saves its setting, changes its text, and switches the loaded
        // character's effects off at once.
        window.options()->mnu_fx->trigger();
        QCOMPARE(Settings::get(QStringLiteral("soundfx"), QString()), QStringLiteral("False"));
        QCOMPARE(window.options()->mnu_fx->text(), QStringLiteral("Character sound effects are off"));
        QVERIFY(!window.character()->agentchar->SoundEffectsOn());

        // While the options are being applied a click changes nothing, mark included.
        window.options()->loading = true;
        window.options()->mnu_fx->trigger();
        QVERIFY(!window.options()->mnu_fx->isChecked());
        QCOMPARE(Settings::get(QStringLiteral("soundfx"), QString()), QStringLiteral("False"));
        window.options()->loading = false;
    }

    // ---- The character file ----

    void loadFindsTheFileInAnyLetterCase_data()
    {
        QTest::addColumn<QString>("installedAs");
        QTest::addColumn<QString>("asked");
        QTest::addColumn<bool>("loads");
        QTest::newRow("Max finds max.acs") << "max.acs" << "Max.acs" << true;
        QTest::newRow("exact name") << "max.acs" << "max.acs" << true;
        QTest::newRow("MAX.ACS on disk") << "MAX.ACS" << "Max.acs" << true;
        QTest::newRow("missing") << "max.acs" << "Parrot.acs" << false;
        QTest::newRow("empty name") << "max.acs" << "" << false;
    }

    void loadFindsTheFileInAnyLetterCase()
    {
        QFETCH(QString, installedAs);
        QFETCH(QString, asked);
        // Emptied first, so the only file present is the one under this row's name.
        QDir(Paths::characterFolder()).removeRecursively();
        installMax(installedAs);
        Agent agent(nullptr);
        // The same loads column checks both the result of Load and whether an item of that name
        // exists afterwards.
        QTEST(agent.Characters()->Load(QStringLiteral("Max"), asked), "loads");
        QTEST(agent.Characters()->Item(QStringLiteral("Max")) != nullptr, "loads");
    }

    void damagedFileLoadsNothing_data()
    {
        QTest::addColumn<int>("cutAt");      // -1: keep the length
        QTest::addColumn<int>("flipAt");     // -1: change no byte
        // Cut at 12 leaves exactly the twelve bytes of "VOCADIA-ACS\n". Cut at 40000 ends the file
        // partway through its frames.
        QTest::newRow("empty") << 0 << -1;
        QTest::newRow("only the magic") << 12 << -1;
        QTest::newRow("cut inside the frames") << 40000 << -1;
        // Offset 3 lies inside the twelve-byte magic, 13 just past it, and 5000 inside a frame's
        // picture.
        QTest::newRow("magic damaged") << -1 << 3;
        QTest::newRow("version damaged") << -1 << 13;
        QTest::newRow("inside a picture") << -1 << 5000;
    }

    void damagedFileLoadsNothing()
    {
        QFETCH(int, cutAt);
        QFETCH(int, flipAt);
        // A fresh copy per row, since each row damages the file on disk in place.
        const QString path = installMax();
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        if (cutAt >= 0)
            bytes.truncate(cutAt);
        if (flipAt >= 0) {
            // Both masks are nonzero, so the two neighbouring bytes are certain to differ from
            // before.
            bytes[flipAt] = char(bytes[flipAt] ^ 0x5a);
            bytes[flipAt + 1] = char(bytes[flipAt + 1] ^ 0xa5);
        }
        // Emptied before rewriting, so no tail of the old, longer content remains after a shorter
        // write.
        file.resize(0);
        file.write(bytes);
        file.close();

        Agent agent(nullptr);
        // A damaged file must fail outright, and leave no half-made character under the name.
        QVERIFY(!agent.Characters()->Load(QStringLiteral("Max"), QStringLiteral("max.acs")));
        QVERIFY(!agent.Characters()->Item(QStringLiteral("Max")));
    }

    // Counts in a damaged file must be refused before anything is reserved for them.
    void absurdCountsAreRefused_data()
    {
        QTest::addColumn<quint32>("frames");
        QTest::addColumn<quint32>("animationLength");
        QTest::addColumn<bool>("loads");
        QTest::newRow("well formed") << 1u << 1u << true;
        QTest::newRow("frame count") << 0xfffffff0u << 1u << false;
        QTest::newRow("animation length") << 1u << 0xfffffff0u << false;
        QTest::newRow("animation of no frames") << 1u << 0u << false;
    }

    void absurdCountsAreRefused()
    {
        QFETCH(quint32, frames);
        QFETCH(quint32, animationLength);
        // A 16 × 16 picture for a character shown at 8 × 8, stored at twice size like the real
        // file.
        QImage picture(QSize(8, 8) * 2, QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::red);
        // Used only to produce one valid frame's stored bytes for the file built below.
        CharacterFile probe;
        probe.appendFrame(picture);

        QByteArray bytes("VOCADIA-ACS\n");
        QDataStream out(&bytes, QIODevice::Append);
        // Fixes the stream format, so the written bytes do not depend on the Qt version the test
        // runs with.
        out.setVersion(QDataStream::Qt_6_0);
        // Exactly one frame's picture follows, whatever the row's frame count says. A count of
        // 0xfffffff0 must be rejected before anything is reserved for that many frames.
        out << quint32(1) << QStringLiteral("Tiny") << QString() << qint32(8) << qint32(8)
            << qint32(2) << qint32(12) << frames << probe.framePng.first();
        // One animation, RestPose, whose frame-list length comes from the row. Neither a huge
        // length nor a zero length may load.
        out << quint32(1) << QStringLiteral("RestPose") << QString() << animationLength << qint32(0);
        out << quint32(0);
        const QString path = Paths::characterFolder() + QStringLiteral("/tiny.acs");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();

        CharacterFile read;
        // Read directly, with no agent involved. The result must match the row's loads column.
        QTEST(readCharacterFile(path, read), "loads");
    }

    // Frames are checked by their structure at loading and decoded only when shown: one
    // whose checksums hold but whose picture data is not a picture loads, and is passed
    // over when its turn comes.
    void aFrameThatDoesNotDecodeIsPassedOver()
    {
        CharacterFile file;
        QImage picture(QSize(8, 8) * 2, QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::red);
        file.name = QStringLiteral("Tiny");
        file.size = QSize(8, 8);
        file.appendFrame(picture);
        file.appendFrame(picture);
        // Frame 1: its picture data replaced by bytes that are not compressed data, with the
        // chunk's checksum made right for them.
        QByteArray &png = file.framePng[1];
        // In a PNG file each chunk is a 4-byte big-endian length, a 4-byte type, the data, and a
        // CRC over the type and data. The length therefore sits just before "IDAT".
        const qsizetype idat = png.indexOf("IDAT");
        QVERIFY(idat > 4);
        const quint32 length = qFromBigEndian<quint32>(png.constData() + idat - 4);
        // Every data byte becomes 0xff. The chunk keeps its length, so the PNG's structure stays
        // whole.
        for (quint32 k = 0; k < length; ++k)
            png[idat + 4 + k] = char(0xff);
        // The CRC is computed over the type and the new data, so only decoding the data can reveal
        // the fault.
        const quint32 crc = quint32(crc32(0, reinterpret_cast<const uchar *>(png.constData() + idat), uInt(4 + length)));
        qToBigEndian(crc, png.data() + idat + 4 + length);
        // Confirms the frame really fails to decode before it is used in the file.
        QVERIFY(file.frame(1).isNull());
        file.animations.insert(QStringLiteral("RestPose"), CharacterAnimation{{0}, {}});
        // Pleased runs the bad frame first and last, with a good frame between.
        file.animations.insert(QStringLiteral("Pleased"), CharacterAnimation{{1, 0, 1}, {}});
        QVERIFY(writeCharacterFile(Paths::characterFolder() + QStringLiteral("/tiny.acs"), file));

        Agent agent(nullptr);
        QVERIFY(agent.Characters()->Load(QStringLiteral("Tiny"), QStringLiteral("tiny.acs")));
        AgentCharacter *tiny = agent.Characters()->Item(QStringLiteral("Tiny"));
        tiny->Show(true);
        tiny->Play(QStringLiteral("Pleased"));
        // After a second the window must still be up and the queue empty. The bad frames were
        // skipped without stalling playback or taking the window away.
        runFor(tiny, 1000);
        QVERIFY(tiny->window()->isVisible());
        QVERIFY(!tiny->isBusy());
    }

    void withoutACharacterEveryRequestFailsSilently()
    {
        // A character name with no file: the calendar starts without a character.
        Settings::save(QStringLiteral("char"), QStringLiteral("Nobody"));
        Settings::save(QStringLiteral("hide"), QStringLiteral("True"));
        Application window;
        window.load(false);
        // No character was loaded. Every call below must simply return.
        QVERIFY(!window.character()->agentchar);
        window.character()->say(QStringLiteral("Hello"));
        window.character()->saydate();
        window.character()->moveme();
        // The count still advances for each speech, even with no figure to gesture.
        QCOMPARE(window.character()->gesturecount, 3); // the welcome, the hello and the date
        // The hide timer still starts, and its tick and the Date command must then do nothing
        // harmful.
        QVERIFY(window.character()->timersaid->isActive());
        window.character()->timersaid_Timer();
        window.character()->Agent1_Command(AgentUserInput{QStringLiteral("Date")});
    }

    void maxHasEveryAnimation()
    {
        CharacterFile max;
        QString error;
        QVERIFY2(readCharacterFile(installMax(), max, &error), qPrintable(error));
        // The animations the engine asks for by name, plus every gesture in the rotation.
        QStringList wanted{"Show", "Hide", "RestPose", "Idle", "Speak", "WalkLeft", "WalkRight"};
        for (const QString &g : GestureRotation)
            wanted << g;
        for (const QString &name : wanted)
            QVERIFY2(max.animation(name), qPrintable(name));
        QVERIFY(!max.frame(0).isNull());
        // Frames are stored at the character's size multiplied by its scale, not at the size they
        // are shown at.
        QCOMPARE(max.frame(0).size(), max.size * max.scale);
    }

    // ---- Home, date, commands ----

    void homePosition_data()
    {
        QTest::addColumn<QRectF>("calendar");
        QTest::addColumn<QSize>("character");
        QTest::addColumn<QPoint>("expected");
        // The calendar's rectangle is given in units of 15 per pixel: 3750 by 3225 is 250 by 215
        // pixels.
        QTest::newRow("at the origin") << QRectF(0, 0, 3750, 3225) << QSize(128, 128) << QPoint(253, 91);
        // Moving the calendar by 1500 and 3000 units, that is 100 and 200 pixels, moves the home
        // by exactly that amount.
        QTest::newRow("moved") << QRectF(1500, 3000, 3750, 3225) << QSize(128, 128) << QPoint(353, 291);
        // Halves go to the even neighbour: 235.5 up to 236, 236.5 down to 236.
        QTest::newRow("half up to even") << QRectF(0, 0, 3500, 2400) << QSize(129, 129) << QPoint(236, 36);
        QTest::newRow("half down to even") << QRectF(0, 0, 3515, 2415) << QSize(129, 129) << QPoint(236, 36);
        // -9000 and -3000 units are -600 and -200 pixels, so the origin's 253, 91 becomes -347,
        // -109. Negative homes are kept, not clamped.
        QTest::newRow("left of the screen") << QRectF(-9000, -3000, 3750, 3225) << QSize(128, 128)
                                            << QPoint(-347, -109);
    }

    void homePosition()
    {
        QFETCH(QRectF, calendar);
        QFETCH(QSize, character);
        // The two 15s are the units per pixel across and down, matching the rows' figures.
        const auto home = ::homePosition(calendar, character, 15.0, 15.0);
        QVERIFY(home.has_value());
        QTEST(*home, "expected");
    }

    void homeBeyondAScreenCoordinateIsNotMoved()
    {
        // 600000 units is 40000 pixels to the right. That gives no home at all, so the character
        // is left where it is.
        QVERIFY(!::homePosition(QRectF(600000, 0, 3750, 3225), QSize(128, 128), 15, 15));
    }

    void spokenDate_data()
    {
        QTest::addColumn<int>("day");
        QTest::addColumn<QString>("text");
        const QStringList suffixes{"st", "nd", "rd", "th"};
        // 1, 2 and 3 take st, nd and rd, and 4 takes th.
        QTest::newRow("1") << 1 << "The date is, the 1st of January, 2026";
        QTest::newRow("2") << 2 << "The date is, the 2nd of January, 2026";
        QTest::newRow("3") << 3 << "The date is, the 3rd of January, 2026";
        QTest::newRow("4") << 4 << "The date is, the 4th of January, 2026";
        // The teens take "th" although they end in 1, 2 and 3.
        QTest::newRow("11") << 11 << "The date is, the 11th of January, 2026";
        QTest::newRow("12") << 12 << "The date is, the 12th of January, 2026";
        QTest::newRow("13") << 13 << "The date is, the 13th of January, 2026";
        // 21, 22, 23 and 31 go back to st, nd and rd after the teens.
        QTest::newRow("21") << 21 << "The date is, the 21st of January, 2026";
        QTest::newRow("22") << 22 << "The date is, the 22nd of January, 2026";
        QTest::newRow("23") << 23 << "The date is, the 23rd of January, 2026";
        QTest::newRow("31") << 31 << "The date is, the 31st of January, 2026";
    }

    void spokenDate()
    {
        QFETCH(int, day);
        QTEST(::spokenDate(QDate(2026, 1, day)), "text");
    }

    void saydateSpeaksToday()
    {
        Application window;
        window.load(true);
        QSignalSpy spy(window.character()->agentchar, &AgentCharacter::requestCarriedOut);
        // The Date command speaks the day of the set clock from init.
        window.character()->Agent1_Command(AgentUserInput{QStringLiteral("Date")});
        runFor(window.character()->agentchar, 3000);
        QCOMPARE(carriedOut(spy, QStringLiteral("Speak")),
                 QStringList{"The date is, the 3rd of June, 2026"});
    }

    void commandsNeedingTheCalendarRefuseWhileItIsHidden_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("speech");
        QTest::addColumn<QString>("message");
        QTest::newRow("moveme") << "moveme"
            << "Sorry, you will have to show the calendar before you can move me, sorry!"
            << "You will have to show the calendar before you can move the character";
        QTest::newRow("Character") << "Character"
            << "Sorry, you will have to show the calendar before you can change me, sorry!"
            << "You will have to show the calendar before you can change the character";
    }

    void commandsNeedingTheCalendarRefuseWhileItIsHidden()
    {
        QFETCH(QString, command);
        Application window;
        window.load(true);
        // Stopped so the scheduler's first tick does not queue a welcome speech in among the
        // refusal being checked.
        window.scheduler()->blink->stop(); // its first tick, right after the start, would welcome a first run
        window.face()->hide();
        QSignalSpy spy(window.character()->agentchar, &AgentCharacter::requestCarriedOut);
        QString shown;
        // The command opens a modal box and waits in its own event loop. This timer, polling every
        // 10 ms, notes the box's text and clicks OK so the command can return.
        QTimer closer;
        connect(&closer, &QTimer::timeout, this, [&shown] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                shown = box->text();
                box->button(QMessageBox::Ok)->click();
            }
        });
        closer.start(10);
        window.character()->Agent1_Command(AgentUserInput{command});
        QTEST(shown, "message");
        runFor(window.character()->agentchar, 3000);
        // The spoken apology comes first among the speeches, and the character is neither moved
        // nor changed.
        QTEST(carriedOut(spy, QStringLiteral("Speak")).value(0), "speech");
        QVERIFY(!carriedOut(spy).contains(QStringLiteral("MoveTo")));
        QCOMPARE(window.character()->charname, QStringLiteral("Max"));
    }

    void changeOfCharacter_data()
    {
        QTest::addColumn<QString>("before");  // "char" before the change; empty: not set
        QTest::addColumn<QString>("chosen");  // empty: the dialog is cancelled
        QTest::addColumn<QString>("loaded");
        QTest::addColumn<QString>("charAfter");
        QTest::addColumn<bool>("complaint");  // a message box says why the choice failed
        QTest::newRow("Parrot.acs chosen") << "" << "Parrot.acs" << "Parrot" << "Parrot" << false;
        // A cancelled dialog keeps Max and leaves char unset.
        QTest::newRow("cancelled") << "" << "" << "Max" << "" << false;
        // A damaged file once left no character at all, and so no menu to choose another.
        QTest::newRow("damaged file chosen") << "max" << "Broken.acs" << "Max" << "max" << true;
        QTest::newRow("damaged file chosen, char unset") << "" << "Broken.acs" << "Max" << "" << true;
    }

    void changeOfCharacter()
    {
        QFETCH(QString, before);
        QFETCH(QString, chosen);
        QFETCH(bool, complaint);
        // Parrot.acs is a plain copy of Max, so choosing it loads a working character under
        // another name.
        installMax(QStringLiteral("Parrot.acs"));
        QFile::copy(Paths::characterFolder() + QStringLiteral("/max.acs"),
                    Paths::characterFolder() + QStringLiteral("/Broken.acs"));
        // Cut to 40000 bytes, the same cut the damaged-file test shows fails to load.
        QFile::resize(Paths::characterFolder() + QStringLiteral("/Broken.acs"), 40000);
        if (!before.isEmpty())
            Settings::save(QStringLiteral("char"), before);
        Application window;
        window.load(true);
        window.face()->show();
        QStringList boxes;
        bool accepting = false;
        bool nameRefused = false;
        QTimer answerer;
        // Polls every 10 ms for whatever is modal at the time. It answers message boxes with OK
        // and drives the file dialog as a user would.
        connect(&answerer, &QTimer::timeout, this, [chosen, &boxes, &accepting, &nameRefused] {
            QWidget *modal = QApplication::activeModalWidget();
            if (auto *box = qobject_cast<QMessageBox *>(modal)) {
                boxes << box->text();
                box->button(QMessageBox::Ok)->click();
            } else if (auto *dia = qobject_cast<QFileDialog *>(modal)) {
                // The dialog must be the program's own, opened in the character folder.
                QCOMPARE(dia->objectName(), QStringLiteral("dia"));
                QCOMPARE(QDir(dia->directory()).canonicalPath(),
                         QDir(Paths::characterFolder()).canonicalPath());
                if (chosen.isEmpty()) {
                    dia->reject();
                } else if (accepting) {
                    // Still open after its OK: it refused the name, and would be given it
                    // again for ever.
                    nameRefused = true;
                    dia->reject();
                } else {
                    // Typed as a user would: selectFile() leaves the name box alone while
                    // it has the focus, and then the dialog had nothing to accept.
                    auto *name = dia->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
                    if (!name) {
                        dia->reject();
                        QFAIL("the file dialog has no file name box");
                    }
                    name->setText(chosen);
                    // Queued: a box the dialog opens from its OK waits in a loop of its own,
                    // and this timer answers it only once it has returned from here.
                    QTimer::singleShot(0, dia, [dia, &accepting] {
                        // Set before accept, so that if the dialog is still there on the next
                        // poll, that means it refused the name.
                        accepting = true;
                        static_cast<QDialog *>(dia)->accept();
                    });
                }
            }
        });
        answerer.start(10);
        // Runs the whole change, dialogs included, inside this call. The answerer is stopped as
        // soon as it returns.
        window.character()->Agent1_Command(AgentUserInput{QStringLiteral("Character")});
        answerer.stop();
        QVERIFY2(!nameRefused, qPrintable(boxes.join(u'|')));

        QFETCH(QString, loaded);
        QCOMPARE(window.character()->charname, loaded);
        QTEST(Settings::get(QStringLiteral("char"), QString()), "charAfter");
        QVERIFY(window.character()->agentchar);
        QCOMPARE(window.character()->agentchar->id(), loaded);
        // Only the chosen character remains loaded. The one it replaced was unloaded.
        QCOMPARE(window.character()->Agent1->Characters()->ids(), QStringList{loaded});
        // The commands are set up afresh for the character now loaded, and the third reads
        // [MoveMe]Home.
        QCOMPARE(window.character()->agentchar->Commands()->items().at(2).Voice, QStringLiteral("[MoveMe]Home "));
        // A complaint adds one box to the count.
        QCOMPARE(boxes.size(), complaint ? 2 : 1);
        if (complaint) {
            // The complaint names the file that was chosen and says it is damaged.
            QVERIFY2(boxes.last().contains(chosen), qPrintable(boxes.last()));
            QVERIFY2(boxes.last().contains(QStringLiteral("damaged")), qPrintable(boxes.last()));
        }
        QSignalSpy spy(window.character()->agentchar, &AgentCharacter::requestCarriedOut);
        runFor(window.character()->agentchar, 4000);
        // Whatever was chosen, the loaded character greets within four seconds and stays shown.
        QCOMPARE(carriedOut(spy, QStringLiteral("Speak")), QStringList{"Hello, nice to see you!"});
        QVERIFY(window.character()->agentchar->isShown());
    }

    void propertiesOpenTheOptionsWindow()
    {
        Application window;
        window.load(true);
        window.character()->Agent1_Command(AgentUserInput{QStringLiteral("Properties")});
        AgentPropertySheet *sheet = window.character()->Agent1->PropertySheet();
        QVERIFY(sheet->isVisible());
        // Both changes are saved by OK and read back through AgentOptions::load, not from the
        // sheet.
        sheet->rate->setValue(220);
        sheet->balloon->setChecked(false);
        sheet->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
        QVERIFY(!sheet->isVisible());
        const AgentOptions stored = AgentOptions::load();
        QCOMPARE(stored.rate, 220);
        QVERIFY(!stored.balloon);

        // The balloon option is read at each speech.
        window.character()->say(QStringLiteral("No balloon now, and no words shown in it"));
        // 1.5 s is past the showing, so the speech is already running when the balloon is checked.
        runFor(window.character()->agentchar, 1500); // past the showing, into the speech
        QCOMPARE(window.character()->agentchar->animationName(), QStringLiteral("Speak"));
        QVERIFY(window.character()->agentchar->balloonText().isEmpty());
    }

    void startupPutsMaxHome()
    {
        Application window;
        // Placed at the origin before loading, so the expected home can be computed from the
        // face's size alone.
        window.face()->move(0, 0);
        window.load(true);
        runFor(window.character()->agentchar, 3000);
        // The face's size is turned into the 15-units-per-pixel rectangle that homePosition
        // expects.
        const auto home = ::homePosition(QRectF(0, 0, window.face()->width() * 15.0, window.face()->height() * 15.0),
                                         QSize(128, 128), 15, 15);
        QCOMPARE(window.character()->agentchar->position(), *home);
        QVERIFY(window.character()->agentchar->isShown());
        const QStringList commands = [&] {
            QStringList names;
            for (const auto &c : window.character()->agentchar->Commands()->items())
                names << c.Name + u'=' + c.Voice;
            return names;
        }();
        QCOMPARE(commands, (QStringList{"Character=[Change] this character",
                                        "Properties=[Character] Properties",
                                        "moveme=[Move Me]Home ", "Date=What is the [date]?",
                                        "exit=[Exit] Vocadia"}));
        // The whole spoken phrase matches, ignoring case and the brackets. The lone word "date"
        // matches nothing, while the full question does.
        QCOMPARE(window.character()->agentchar->Commands()->matchVoice(QStringLiteral("move me home")),
                 QStringLiteral("moveme"));
        QCOMPARE(window.character()->agentchar->Commands()->matchVoice(QStringLiteral("date")), QString());
        QCOMPARE(window.character()->agentchar->Commands()->matchVoice(QStringLiteral("What is the date")),
                 QStringLiteral("Date"));
    }
};

// QTEST_MAIN creates the QApplication that the windows, dialogs and message boxes here need, then
// runs every private slot as a test.
QTEST_MAIN(tst_character)
#include "tst_character.moc"
