// Prints how well voice commands are heard: the five commands in five synthesized voices
// and ten other phrases, in pink noise at 20 dB and 7 dB, through the program's recognizer,
// and the time from the end of a spoken phrase to the command, heard through the listener
// with a sound file standing in for the microphone (in real time, quiet after speech
// ending the phrase). Run by hand, with the character file built:
//   build/bench/bench_voice
// Runs on any screen (QT_QPA_PLATFORM=offscreen works) and needs no sound device.
#include "agent/agent.h"
#include "agent/voicelistener.h"
#include "agent/voicerecognizer.h"
#include "agenttestkit.h"
#include "agent/characterhost.h"
#include "app/application.h"
#include "app/optionmenu.h"
#include "face/frm_main.h"
#include "scheduler/appointmentscheduler.h"
#include "tray/trayicon.h"
#include "testhome.h"
#include "voicecorpus.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <sndfile.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

bool writeWav(const QString &path, const QByteArray &pcm)
{
    SF_INFO info{};
    info.samplerate = VoiceCorpus::Rate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE *file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (!file)
        return false;
    sf_write_short(file, reinterpret_cast<const short *>(pcm.constData()), pcm.size() / 2);
    sf_close(file);
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // The character and the skins come from the build, as for the tests.
    const QString built = QCoreApplication::applicationDirPath() + QStringLiteral("/../bin");
    if (qEnvironmentVariableIsEmpty("VOCADIA_DATA_DIR"))
        qputenv("VOCADIA_DATA_DIR", QFile::encodeName(built + QStringLiteral("/data")));
    if (qEnvironmentVariableIsEmpty("VOCADIA_BIN_DIR"))
        qputenv("VOCADIA_BIN_DIR", QFile::encodeName(built));
    TestHome home;
    AudioOut::setDeviceEnabled(false);
    installMax();
    Application window;
    window.load(true);
    if (!window.character()->agentchar) {
        std::fprintf(stderr, "the character cannot be loaded\n");
        return 1;
    }
    AgentCommands *commands = window.character()->agentchar->Commands();
    VoiceRecognizer recognizer;
    if (!recognizer.isReady() || !recognizer.setCommands(commands)) {
        std::fprintf(stderr, "the speech recognition model is not installed\n");
        return 1;
    }

    std::printf("%-28s %8s %8s   (recognised / rejected, 5 voices each)\n", "phrase", "20 dB", "7 dB");
    int totals[2][2] = {};
    std::vector<double> decodeMs;
    unsigned seed = 0;
    for (const bool isCommand : {true, false}) {
        for (const VoiceCorpus::Said &said : isCommand ? VoiceCorpus::Commands : VoiceCorpus::Others) {
            int right[2] = {};
            QStringList wrong;
            for (int s = 0; s < 2; ++s) {
                const double snr = s == 0 ? 20.0 : 7.0;
                for (const QString &voice : VoiceCorpus::Voices) {
                    const auto r = VoiceCorpus::inNoise(VoiceCorpus::spoken(said.text, voice), snr, ++seed);
                    QElapsedTimer timer;
                    timer.start();
                    const VoiceRecognizer::Result result = VoiceCorpus::hear(recognizer, r.pcm);
                    decodeMs.push_back(double(timer.nsecsElapsed()) / 1e6);
                    if (result.command == said.command)
                        ++right[s];
                    else
                        wrong << QStringLiteral("%1 dB %2: %3 (\"%4\" %5%6)")
                                     .arg(snr)
                                     .arg(voice, result.command.isEmpty() ? QStringLiteral("-") : result.command,
                                          result.heard)
                                     .arg(result.confidence, 0, 'f', 1)
                                     .arg(result.speech ? "" : ", no speech");
                }
                totals[isCommand ? 0 : 1][s] += right[s];
            }
            std::printf("%-28s %6d/5 %6d/5   %s\n", qPrintable(said.text), right[0], right[1],
                        qPrintable(wrong.join(QStringLiteral(", "))));
        }
    }
    std::printf("\ncommands recognised      20 dB %2d/25 (target >= 24)   7 dB %2d/25 (target >= 20)\n",
                totals[0][0], totals[0][1]);
    std::printf("other speech rejected    20 dB %2d/50 (target >= 48)   7 dB %2d/50 (target >= 45)\n",
                totals[1][0], totals[1][1]);
    std::sort(decodeMs.begin(), decodeMs.end());
    std::printf("decoding a recording of about 3 s: median %.0f ms, slowest %.0f ms\n",
                decodeMs[decodeMs.size() / 2], decodeMs.back());

    // From the end of the phrase to the command, through the listener in real time.
    std::printf("\nfrom the end of the phrase to the Command event (target <= 700 ms, with %d ms of quiet):\n",
                VoiceRecognizer::SilenceAfterSpeechMs);
    const QString wav = home.path() + QStringLiteral("/phrase.wav");
    qputenv("VOCADIA_VOICE_INPUT", QFile::encodeName(wav));
    std::vector<double> latencies;
    // One listener for all, as the character keeps one: the decoder adapts to the sound.
    VoiceListener listener(commands);
    for (const VoiceCorpus::Said &said : VoiceCorpus::Commands) {
        // A long quiet after the phrase, so that only the quiet can end it.
        const auto r = VoiceCorpus::inNoise(VoiceCorpus::spoken(said.text, QStringLiteral("en-us")), 20.0, ++seed, 4000);
        writeWav(wav, r.pcm);
        listener.disconnect();
        QElapsedTimer timer;
        QEventLoop loop;
        qint64 heardAt = -1;
        QString heard;
        QObject::connect(&listener, &VoiceListener::recognized, &loop, [&](const QString &command) {
            heardAt = timer.elapsed();
            heard = command;
            loop.quit();
        });
        bool notUnderstood = false;
        QObject::connect(&listener, &VoiceListener::notUnderstood, &loop, [&] { notUnderstood = true; });
        QObject::connect(&listener, &VoiceListener::listeningChanged, &loop, [&](bool on) {
            if (!on)
                QTimer::singleShot(1000, &loop, &QEventLoop::quit);
        });
        if (!listener.start(15000)) {
            std::printf("  the listener cannot start: %s\n", qPrintable(listener.failure()));
            break;
        }
        // The file starts playing now; reading the model came before.
        timer.start();
        loop.exec();
        if (heardAt < 0) {
            const VoiceRecognizer::Result alone = VoiceCorpus::hear(recognizer, r.pcm);
            std::printf("  %-28s %s (heard \"%s\", %.1f at %.0f dB)\n", qPrintable(said.text),
                        notUnderstood ? "not understood" : "nothing heard", qPrintable(alone.heard), alone.confidence,
                        alone.signalToNoise);
            continue;
        }
        const double latency = double(heardAt - r.speechEndMs);
        latencies.push_back(latency);
        std::printf("  %-28s %5.0f ms (%s)\n", qPrintable(said.text), latency, qPrintable(heard));
    }
    if (!latencies.empty()) {
        std::sort(latencies.begin(), latencies.end());
        std::printf("  median %.0f ms, slowest %.0f ms\n", latencies[latencies.size() / 2], latencies.back());
    }
    return 0;
}
