// A bare Qt window titled like the calendar: what bench/scale.sh measures the program beside,
// started and watched the same way in the same run.
#include <QApplication>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Vocadia"));
    window.resize(180, 200);
    window.show();
    return QApplication::exec();
}
