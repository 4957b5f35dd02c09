// Voice commands: the program's own commands, spoken by the speech synthesizer, are
// recognised by name; silence runs nothing.
#include "agent/agent.h"
#include "agent/characterwindow.h"
#include "agent/speech.h"
#include "agent/voicerecognizer.h"
#include "agenttestkit.h"
#include "app/frm_main.h"
#include "testhome.h"

#include <QSignalSpy>
#include <QtTest>

#include <cmath>

namespace {

// What a user says, as the synthesizer says it, in the decoder's format.
QByteArray spoken(const QString &text)
{
    // The recognizer's model is of American English.
    AgentOptions options;
    options.voice = QStringLiteral("English (America)");
    const SpeechClip clip = Speech::synthesize(text, options);
    QAudioFormat format;
    format.setSampleRate(clip.sampleRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    return VoiceRecognizer::toDecoderFormat(clip.pcm, format);
}

} // namespace

class tst_voice : public QObject {
    Q_OBJECT
    TestHome m_home;
    std::unique_ptr<VoiceRecognizer> m_recognizer;

    void requireModel()
    {
        if (!m_recognizer)
            m_recognizer = std::make_unique<VoiceRecognizer>();
        if (!m_recognizer->isReady())
            QSKIP("The speech recognition model is not installed");
    }

private slots:
    void initTestCase()
    {
        AudioOut::setDeviceEnabled(false);
        installMax();
        QVERIFY2(Speech::available(), "the speech synthesizer is needed to speak the commands");
    }

    // Held, the key repeats; listening starts once and ends at its release, or when the
    // window loses the keyboard while the key is down.
    void scrollLockStartsAndEndsListening()
    {
        CharacterWindow window(QSize(64, 64));
        QSignalSpy spy(&window, &CharacterWindow::listenKey);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_ScrollLock, Qt::NoModifier);
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_ScrollLock, Qt::NoModifier, QString(), true);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_ScrollLock, Qt::NoModifier);
        QApplication::sendEvent(&window, &press);
        QApplication::sendEvent(&window, &repeat);
        QApplication::sendEvent(&window, &repeat);
        QApplication::sendEvent(&window, &release);
        QCOMPARE(spy.size(), 2);
        QCOMPARE(spy.at(0).at(0).toBool(), true);
        QCOMPARE(spy.at(1).at(0).toBool(), false);

        QApplication::sendEvent(&window, &press);
        QFocusEvent away(QEvent::FocusOut);
        QApplication::sendEvent(&window, &away);
        QApplication::sendEvent(&window, &release);
        QCOMPARE(spy.size(), 4);
        QCOMPARE(spy.at(3).at(0).toBool(), false);
    }

    void withoutAModelNothingIsHeard()
    {
        VoiceRecognizer recognizer(m_home.path() + QStringLiteral("/no-model"));
        QVERIFY(!recognizer.isReady());
        AgentCommands commands;
        commands.Add(QStringLiteral("Date"), QStringLiteral("Date"), QStringLiteral("What is the [date]?"));
        QVERIFY(!recognizer.setCommands(&commands));
        QCOMPARE(recognizer.recognize(QByteArray(32000, '\x40')), QString());
    }

    // Brackets mark words that may be left out; words the dictionary lacks cannot be heard
    // and are left out; hidden and disabled commands cannot be said.
    void grammarHoldsWhatCanBeSaid_data()
    {
        QTest::addColumn<QString>("voice");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("alternatives");
        QTest::newRow("optional word") << "What is the [date]?" << true << true
                                       << "( what is the date ) | ( what is the )";
        QTest::newRow("word run into a bracket") << "[Move Me]Home " << true << true
                                                 << "( move me home ) | ( home )";
        QTest::newRow("unknown word left out") << "[Exit] Vocadia" << true << true << "( exit )";
        QTest::newRow("apostrophe kept, hyphen parts") << "Today's to-do" << true << true
                                                       << "( today's to do )";
        QTest::newRow("nothing hearable") << "Vocadia" << true << true << "";
        QTest::newRow("hidden") << "Properties" << false << true << "";
        QTest::newRow("disabled") << "Properties" << true << false << "";
    }

    void grammarHoldsWhatCanBeSaid()
    {
        requireModel();
        QFETCH(QString, voice);
        QFETCH(bool, visible);
        QFETCH(bool, enabled);
        QFETCH(QString, alternatives);
        AgentCommands commands;
        commands.Add(QStringLiteral("c"), QStringLiteral("Caption"), voice, enabled, visible);
        const QString grammar = m_recognizer->grammar(commands);
        if (alternatives.isEmpty()) {
            QVERIFY2(grammar.isEmpty(), qPrintable(grammar));
            QVERIFY(!m_recognizer->setCommands(&commands));
        } else {
            QVERIFY2(grammar.contains(QStringLiteral("public <command> = ") + alternatives + u';'),
                     qPrintable(grammar));
            QVERIFY(m_recognizer->setCommands(&commands));
        }
    }

    void programCommandsAreRecognised_data()
    {
        QTest::addColumn<QString>("said");
        QTest::addColumn<QString>("command");
        QTest::newRow("change") << "Change this character" << "Character";
        QTest::newRow("properties") << "Character properties" << "Properties";
        QTest::newRow("properties, short") << "Properties" << "Properties";
        QTest::newRow("move me") << "Move me home" << "moveme";
        QTest::newRow("date") << "What is the date?" << "Date";
        QTest::newRow("exit") << "Exit Vocadia" << "exit";
        QTest::newRow("unrelated speech") << "The weather is nice today" << "";
        QTest::newRow("silence") << "" << "";
    }

    void programCommandsAreRecognised()
    {
        requireModel();
        QFETCH(QString, said);
        QFETCH(QString, command);
        frm_main window;
        window.load(true);
        QVERIFY(window.agentchar);
        QVERIFY(m_recognizer->setCommands(window.agentchar->Commands()));
        // Half a second of quiet either side, as a speaker leaves when holding a key.
        const QByteArray quiet(16000, '\0');
        const QByteArray audio = quiet + (said.isEmpty() ? QByteArray() : spoken(said)) + quiet;
        const QString recognised = m_recognizer->recognize(audio);
        QEXPECT_FAIL("unrelated speech", "speech that is no command is fitted to the nearest command", Continue);
        QVERIFY2(recognised == command,
                 qPrintable(QStringLiteral("\"%1\" taken for \"%2\"").arg(m_recognizer->heard(), recognised)));
    }
};

QTEST_MAIN(tst_voice)
#include "tst_voice.moc"
