// The speech text handed to the synthesizer, and the synthesizer's word events.
#include "agent/audioout.h"
#include "agent/speech.h"
#include "agent/speechtext.h"
#include "testhome.h"

#include <QtTest>

class tst_speech : public QObject {
    Q_OBJECT
    TestHome m_home;

    static QStringList spokenWords(const SpeechClip &clip)
    {
        QStringList words;
        for (const SpokenWord &w : clip.words)
            words << clip.text.display.mid(w.start, w.end - w.start);
        return words;
    }

private slots:
    void initTestCase() { AudioOut::setDeviceEnabled(false); }

    void markup_data()
    {
        QTest::addColumn<QString>("speech");
        QTest::addColumn<QString>("ssml");
        QTest::addColumn<QString>("display");
        QTest::newRow("stress on the first word")
            << "\\emp\\Welcome to Vocadia !"
            << "<speak><emphasis>Welcome</emphasis> to Vocadia !</speak>" << "Welcome to Vocadia !";
        QTest::newRow("stress inside, blank after the tag")
            << "Please \\emp\\ click OK" << "<speak>Please  <emphasis>click</emphasis> OK</speak>"
            << "Please  click OK";
        QTest::newRow("tag in any letter case") << "\\EMP\\now" << "<speak><emphasis>now</emphasis></speak>"
                                                << "now";
        QTest::newRow("markup in a message is text")
            << "Buy <emphasis> milk & \"eggs\"'"
            << "<speak>Buy &lt;emphasis&gt; milk &amp; &quot;eggs&quot;&apos;</speak>"
            << "Buy <emphasis> milk & \"eggs\"'";
        QTest::newRow("an entity in a message is text")
            << "Salt &amp; pepper" << "<speak>Salt &amp;amp; pepper</speak>" << "Salt &amp; pepper";
        QTest::newRow("a lone backslash is text") << "a\\b" << "<speak>a\\b</speak>" << "a\\b";
        QTest::newRow("a tag with no word after it") << "end\\emp\\" << "<speak>end</speak>" << "end";
        QTest::newRow("control characters become blanks") << QString("a\x01" "b") << "<speak>a b</speak>"
                                                           << QString("a\x01" "b");
    }

    void markup()
    {
        QFETCH(QString, speech);
        const SpeechText text = toSpeechText(speech);
        QTEST(text.ssml, "ssml");
        QTEST(text.display, "display");
    }

    // The words the voice reaches are the words of the literal text: markup typed by the
    // user is spoken (or skipped), never obeyed, and the balloon stays in step.
    void wordEventsFollowTheLiteralText_data()
    {
        QTest::addColumn<QString>("speech");
        QTest::addColumn<QStringList>("mustHear");
        QTest::newRow("a tag in the message") << "Buy <emphasis> milk now"
                                              << QStringList{"Buy", "emphasis", "milk", "now"};
        QTest::newRow("an entity in the message") << "Salt &amp; pepper"
                                                  << QStringList{"Salt", "amp", "pepper"};
        QTest::newRow("a stressed word") << "\\emp\\Welcome to Vocadia !"
                                         << QStringList{"Welcome", "to", "Vocadia"};
        QTest::newRow("letters beyond ASCII") << "Café über naïve tea"
                                              << QStringList{"Café", "über", "naïve", "tea"};
    }

    void wordEventsFollowTheLiteralText()
    {
        if (!Speech::available())
            QSKIP("espeak-ng has no voice data here");
        QFETCH(QString, speech);
        QFETCH(QStringList, mustHear);
        // Twice: later syntheses in a process bring stray empty word events.
        for (int round = 0; round < 2; ++round) {
            const SpeechClip clip = Speech::synthesize(speech, AgentOptions{});
            QVERIFY(clip.synthesized);
            QVERIFY(clip.durationMs > 0);
            const QStringList heard = spokenWords(clip);
            for (const QString &word : mustHear)
                QVERIFY2(heard.contains(word), qPrintable(heard.join(u'|')));
            for (const SpokenWord &w : clip.words) {
                QVERIFY(w.end > w.start);
                QVERIFY(w.ms <= clip.durationMs);
            }
        }
    }

    // A message of 109 KB once froze the calendar for ten seconds while its whole sound was
    // made, and would have held two hours of sound in memory. Its speech is made on another
    // thread, ready to play from its first words, and made only as far ahead of the voice
    // as the voice needs.
    void aLongMessageIsMadeBesideTheWindow()
    {
        if (!Speech::available())
            QSKIP("espeak-ng has no voice data here");
        QString message;
        while (message.size() < 109 * 1024)
            message += QStringLiteral("Bring the blue folder to the meeting on the second floor. ");

        bool told = false;
        QObject context;
        const std::unique_ptr<SpeechJob> job = Speech::prepare(message, AgentOptions{}, true, &context,
                                                               [&] { told = true; });
        // Back before the speech is made: it cannot be, as nothing of it has been heard.
        QVERIFY(!job->isFinished());
        // The news that it can play comes through the event loop, which runs meanwhile.
        QTRY_VERIFY_WITH_TIMEOUT(told, 20000);
        QVERIFY(job->isReady());
        QVERIFY(!job->isFinished());

        const QVector<SpokenWord> words = job->takeWords();
        QVERIFY(!words.isEmpty());
        QCOMPARE(job->text().display.mid(words.first().start, words.first().end - words.first().start),
                 QStringLiteral("Bring"));
        // However long it is left alone, the making stays at most half a minute ahead.
        QTest::qWait(300);
        const QVector<SpokenWord> more = job->takeWords();
        const qint64 lastMs = more.isEmpty() ? words.last().ms : more.last().ms;
        QVERIFY2(lastMs <= 31000, qPrintable(QString::number(lastMs)));
        // Hearing lets it go on; dropping the job ends the making at once.
        job->heardUntil(20000);
        QVector<SpokenWord> later;
        QTRY_VERIFY((later += job->takeWords(), !later.isEmpty()));
        QVERIFY(later.last().ms > lastMs);
    }

    void withoutAVoiceTheTimingIsEstimated()
    {
        // A voice name espeak-ng does not know falls back to English, still synthesized.
        AgentOptions options;
        options.voice = QStringLiteral("no-such-voice");
        const SpeechClip clip = Speech::synthesize(QStringLiteral("one two three"), options);
        QCOMPARE(clip.words.size(), 3);
        QVERIFY(clip.durationMs > 0);
    }
};

QTEST_MAIN(tst_speech)
#include "tst_speech.moc"
