// vocadia-speech: checks that the speech engine and its voice data work, by synthesizing a
// short sentence into memory. Quiet with /Q:A; otherwise it tells the result in a window.
// Exit code 0 when speech works.
#include <QApplication>
#include <QMessageBox>

#include <espeak-ng/speak_lib.h>

#include <cstdio>
#include <cstring>

namespace {

int samplesHeard = 0;

int collect(short *, int count, espeak_EVENT *)
{
    samplesHeard += count;
    return 0;
}

QString check()
{
    const int rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, 0);
    if (rate <= 0)
        return QStringLiteral("The speech engine could not start: its voice data is missing.");
    espeak_SetSynthCallback(collect);
    if (espeak_SetVoiceByName("en") != EE_OK)
        return QStringLiteral("The English voice of the speech engine is missing.");
    const char *text = "Vocadia can speak.";
    if (espeak_Synth(text, std::strlen(text) + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, nullptr) != EE_OK
        || espeak_Synchronize() != EE_OK || samplesHeard == 0) {
        return QStringLiteral("The speech engine did not produce any sound.");
    }
    espeak_Terminate();
    return {};
}

} // namespace

int main(int argc, char *argv[])
{
    bool quiet = false;
    for (int i = 1; i < argc; ++i)
        quiet = quiet || std::strcmp(argv[i], "/Q:A") == 0 || std::strcmp(argv[i], "/q:a") == 0;

    const QString problem = check();
    if (quiet) {
        std::printf("%s\n", problem.isEmpty() ? "speech works" : qPrintable(problem));
        return problem.isEmpty() ? 0 : 1;
    }
    QApplication app(argc, argv);
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Vocadia"),
                    problem.isEmpty() ? QStringLiteral("Speech is installed and working.") : problem);
    box.exec();
    return problem.isEmpty() ? 0 : 1;
}
