// Writes a spoken phrase as a 16 kHz mono WAV file, for the end-to-end voice test:
//   voice_phrase <file.wav> <text> [voice] [snr dB]
// The text is said by the speech synthesizer in the voice given (default en-us), in seeded
// pink noise at the ratio given (default 20 dB). An empty text gives noise alone.
#include "voicecorpus.h"

#include <QCoreApplication>
#include <QFile>

#include <sndfile.h>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: voice_phrase <file.wav> <text> [voice] [snr dB]\n");
        return 2;
    }
    const QString voice = args.size() > 3 ? args.at(3) : QStringLiteral("en-us");
    const double snr = args.size() > 4 ? args.at(4).toDouble() : 20.0;
    const QByteArray speech = args.at(2).isEmpty() ? QByteArray() : VoiceCorpus::spoken(args.at(2), voice);
    QByteArray pcm = VoiceCorpus::inNoise(speech, snr, 1).pcm;
    if (speech.isEmpty())
        pcm.fill('\0');
    SF_INFO info{};
    info.samplerate = VoiceCorpus::Rate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE *file = sf_open(QFile::encodeName(args.at(1)).constData(), SFM_WRITE, &info);
    if (!file) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(args.at(1)));
        return 1;
    }
    sf_write_short(file, reinterpret_cast<const short *>(pcm.constData()), pcm.size() / 2);
    sf_close(file);
    return 0;
}
