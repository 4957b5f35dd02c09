// Voice commands: the program's own commands, spoken by the speech synthesizer in several
// voices and in noise, run their command; other speech and silence run nothing.
#include "agent/agent.h"
#include "agent/characterwindow.h"
#include "agent/listenkey.h"
#include "agent/speech.h"
#include "agent/voicelistener.h"
#include "agent/voicerecognizer.h"
#include "agenttestkit.h"
#include "agent/characterhost.h"
#include "app/application.h"
#include "testhome.h"
#include "voicecorpus.h"

#include <QSignalSpy>
#include <QtTest>

class tst_voice : public QObject {
    Q_OBJECT
    TestHome m_home;
    std::unique_ptr<VoiceRecognizer> m_recognizer;
    std::unique_ptr<Application> m_window;

    void requireModel()
    {
        if (!m_recognizer)
            m_recognizer = std::make_unique<VoiceRecognizer>();
        if (!m_recognizer->isReady())
            QSKIP("The speech recognition model is not installed");
    }

    // The recognizer listening for the commands of the program's own character.
    VoiceRecognizer &programRecognizer()
    {
        if (!m_window) {
            m_window = std::make_unique<Application>();
            m_window->load(true);
        }
        if (!m_window->character()->agentchar || !m_recognizer->setCommands(m_window->character()->agentchar->Commands()))
            qFatal("the character's commands cannot be heard");
        return *m_recognizer;
    }

private slots:
    void initTestCase()
    {
        AudioOut::setDeviceEnabled(false);
        installMax();
        QVERIFY2(Speech::available(), "the speech synthesizer is needed to speak the commands");
    }

    // Held, the key repeats: Qt marks some repeats, the X server sends others as a release
    // and a press at the same moment. Listening starts once and ends at the real release,
    // or when the window loses the keyboard while the key is down.
    void scrollLockStartsAndEndsListening()
    {
        CharacterWindow window(QSize(64, 64));
        QSignalSpy spy(&window, &CharacterWindow::listenKey);
        const auto send = [&window](QEvent::Type type, bool autoRepeat, quint64 time) {
            QKeyEvent event(type, Qt::Key_ScrollLock, Qt::NoModifier, QString(), autoRepeat);
            event.setTimestamp(time);
            QApplication::sendEvent(&window, &event);
        };
        send(QEvent::KeyPress, false, 1000);
        send(QEvent::KeyPress, true, 1500);
        send(QEvent::KeyRelease, true, 1540);
        for (quint64 t = 1580; t < 2000; t += 40) {
            send(QEvent::KeyRelease, false, t);
            send(QEvent::KeyPress, false, t);
        }
        QTest::qWait(ListenKey::RepeatGapMs * 3);
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.at(0).at(0).toBool(), true);
        send(QEvent::KeyRelease, false, 2100);
        QTRY_COMPARE(spy.size(), 2);
        QCOMPARE(spy.at(1).at(0).toBool(), false);

        send(QEvent::KeyPress, false, 3000);
        QFocusEvent away(QEvent::FocusOut);
        QApplication::sendEvent(&window, &away);
        send(QEvent::KeyRelease, false, 3100);
        QTest::qWait(ListenKey::RepeatGapMs * 3);
        QCOMPARE(spy.size(), 4);
        QCOMPARE(spy.at(3).at(0).toBool(), false);
    }

    // Without a model or a microphone nothing listens, and the reason can be told.
    void withoutModelOrMicrophoneTheReasonIsKnown()
    {
        VoiceRecognizer recognizer(m_home.path() + QStringLiteral("/no-model"));
        QVERIFY(!recognizer.isReady());
        AgentCommands commands;
        commands.Add(QStringLiteral("Date"), QStringLiteral("Date"), QStringLiteral("What is the [date]?"));
        QVERIFY(!recognizer.setCommands(&commands));
        QCOMPARE(recognizer.recognize(QByteArray(32000, '\x40')).command, QString());

        // The offscreen test has no sound input at all.
        if (VoiceRecognizer::modelInstalled())
            QCOMPARE(VoiceListener::unavailableReason(), QStringLiteral("no microphone was found"));
        VoiceListener listener(&commands);
        QVERIFY(!listener.start(5000));
        QVERIFY(!listener.failure().isEmpty());
        QVERIFY(!listener.isListening());
    }

    // Brackets mark words that may be left out; words the dictionary lacks cannot be heard
    // and are left out of a voice text; a caption is heard only whole; hidden and disabled
    // commands cannot be said.
    void phrasesHoldWhatCanBeSaid_data()
    {
        QTest::addColumn<QString>("voice");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QStringList>("phrases");
        QTest::newRow("optional word") << "What is the [date]?" << "Speak todays date" << true << true
                                       << QStringList{"what is the date", "what is the", "speak todays date"};
        QTest::newRow("word run into a bracket") << "[Move Me]Home " << "Move me to the calendar" << true << true
                                                 << QStringList{"move me home", "home", "move me to the calendar"};
        QTest::newRow("own name") << "[Exit] Vocadia" << "Exit Vocadia" << true << true
                                  << QStringList{"exit vocadia", "vocadia"};
        QTest::newRow("unknown word") << "[Qwxzv] properties" << "Qwxzv the properties" << true << true
                                      << QStringList{"properties"};
        QTest::newRow("nothing hearable") << "Qwxzv" << "Qwxzv" << true << true << QStringList{};
        QTest::newRow("hidden") << "Properties" << "Properties" << false << true << QStringList{};
        QTest::newRow("disabled") << "Properties" << "Properties" << true << false << QStringList{};
    }

    void phrasesHoldWhatCanBeSaid()
    {
        requireModel();
        QFETCH(QString, voice);
        QFETCH(QString, caption);
        QFETCH(bool, visible);
        QFETCH(bool, enabled);
        QFETCH(QStringList, phrases);
        AgentCommands commands;
        commands.Add(QStringLiteral("c"), caption, voice, enabled, visible);
        QStringList said;
        for (const VoiceRecognizer::Phrase &p : m_recognizer->phrases(commands)) {
            QCOMPARE(p.command, QStringLiteral("c"));
            said << p.words;
        }
        QCOMPARE(said, phrases);
        QCOMPARE(m_recognizer->setCommands(&commands), !phrases.isEmpty());
    }

    // Silence and a steady hum are no speech: nothing runs and nothing is apologised for.
    void quietIsNoSpeech()
    {
        requireModel();
        VoiceRecognizer &recognizer = programRecognizer();
        const VoiceRecognizer::Result silence = VoiceCorpus::hear(recognizer, QByteArray(16000 * 2 * 2, '\0'));
        QCOMPARE(silence.command, QString());
        QVERIFY(!silence.speech);
        const std::vector<double> noise = VoiceCorpus::pinkNoise(16000 * 2, 7);
        QByteArray hum(qsizetype(noise.size()) * 2, Qt::Uninitialized);
        for (size_t i = 0; i < noise.size(); ++i)
            reinterpret_cast<qint16 *>(hum.data())[i] = qint16(noise[i] * 400.0);
        QCOMPARE(VoiceCorpus::hear(recognizer, hum).command, QString());
    }

    // The commands in five voices, and ten other phrases, through the recognizer the
    // program uses, ending each phrase as the listener does. The figures are the least
    // that must be reached; bench_voice prints them.
    void commandsHeardOtherSpeechRejected_data()
    {
        QTest::addColumn<bool>("commands");
        QTest::addColumn<double>("snrDb");
        QTest::addColumn<int>("least");
        QTest::newRow("commands, 20 dB") << true << 20.0 << 24;
        QTest::newRow("commands, 7 dB") << true << 7.0 << 20;
        QTest::newRow("other speech, 20 dB") << false << 20.0 << 48;
        QTest::newRow("other speech, 7 dB") << false << 7.0 << 45;
    }

    void commandsHeardOtherSpeechRejected()
    {
        requireModel();
        QFETCH(bool, commands);
        QFETCH(double, snrDb);
        QFETCH(int, least);
        VoiceRecognizer &recognizer = programRecognizer();
        int right = 0, total = 0;
        QStringList wrong;
        unsigned seed = commands ? 100 : 200;
        for (const VoiceCorpus::Said &said : commands ? VoiceCorpus::Commands : VoiceCorpus::Others) {
            for (const QString &voice : VoiceCorpus::Voices) {
                const VoiceCorpus::Recording r = VoiceCorpus::inNoise(VoiceCorpus::spoken(said.text, voice), snrDb, ++seed);
                const VoiceRecognizer::Result result = VoiceCorpus::hear(recognizer, r.pcm);
                ++total;
                if (result.command == said.command) {
                    ++right;
                } else {
                    wrong << QStringLiteral("\"%1\" (%2) ran \"%3\", heard \"%4\" %5")
                                 .arg(said.text, voice, result.command, result.heard)
                                 .arg(result.confidence, 0, 'f', 1);
                }
                // A command, the caption read aloud too, is never taken for another command,
                // and other speech never ends the program.
                if (!said.command.isEmpty() && !result.command.isEmpty())
                    QCOMPARE(result.command, said.command);
                if (said.command.isEmpty())
                    QVERIFY2(result.command != QLatin1String("exit"), qPrintable(said.text + u' ' + voice));
            }
        }
        qInfo("%d of %d right; %s", right, total, qPrintable(wrong.join(QStringLiteral("; "))));
        QVERIFY2(right >= least, qPrintable(QStringLiteral("%1 of %2 right").arg(right).arg(total)));
    }
};

QTEST_MAIN(tst_voice)
#include "tst_voice.moc"
