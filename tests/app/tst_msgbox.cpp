// The program's message boxes: caption, buttons and keys, and texts longer than the screen.
#include "ui/msgbox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QtTest>

#include <functional>

namespace {

// Runs look on the box once it waits for the user; look answers it.
void whenShown(std::function<void(QMessageBox *)> look)
{
    auto *poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, look] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        poll->stop();
        poll->deleteLater();
        look(box);
        // A failed check leaves the box open: close it, so the test ends.
        if (box->isVisible())
            box->reject();
    });
    poll->start(5);
}

QString words(int characters)
{
    QString text;
    while (text.size() < characters)
        text += QStringLiteral("Bring the papers for the tax office and ask about the garden. ");
    return text.trimmed();
}

// The start-up report of old messages: one line each.
QString report(int entries)
{
    QStringList lines;
    for (int i = 1; i <= entries; ++i)
        lines << QStringLiteral("%1/12/2026 at 09:00 - Water the plants").arg(i % 28 + 1, 2, 10, QLatin1Char('0'));
    return lines.join(u'\n');
}

QRect globalRect(const QWidget *w)
{
    return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

} // namespace

class tst_msgbox : public QObject {
    Q_OBJECT

private slots:
    void boxesKeepToTheScreen_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("question");
        QTest::addColumn<bool>("scrolls");

        QTest::newRow("short information") << QStringLiteral("Your message has been saved") << false << false;
        QTest::newRow("short question") << QStringLiteral("Are you sure you want to delete this alarm") << true << false;
        QTest::newRow("a message of 6,000 characters") << words(6000) << false << true;
        QTest::newRow("a report of 400 entries") << report(400) << false << true;
        QTest::newRow("a long question") << words(6000) << true << true;
        // One word longer than any line: it wraps anywhere instead of widening the box.
        QTest::newRow("one endless word") << QString(6000, u'x') << false << true;
    }

    void boxesKeepToTheScreen()
    {
        QFETCH(QString, text);
        QFETCH(bool, question);
        QFETCH(bool, scrolls);
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        bool looked = false;
        whenShown([&](QMessageBox *box) {
            looked = true;
            QCOMPARE(box->icon(), QMessageBox::NoIcon);
            QCOMPARE(box->windowTitle(), question ? QStringLiteral("WARNING!") : QStringLiteral("Vocadia"));
            QCOMPARE(box->text(), text);
            QVERIFY2(screen.contains(box->frameGeometry()),
                     qPrintable(QStringLiteral("%1 x %2").arg(box->width()).arg(box->height())));
            const auto buttons = box->buttons();
            QCOMPARE(buttons.size(), question ? 2 : 1);
            for (QAbstractButton *b : buttons)
                QVERIFY(screen.contains(globalRect(b)));

            auto *view = box->findChild<QPlainTextEdit *>(QStringLiteral("msgbox_text"));
            auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
            QCOMPARE(view && view->isVisible(), scrolls);
            QCOMPARE(label->isVisible(), !scrolls);
            if (scrolls) {
                QVERIFY(view->isReadOnly());
                QCOMPARE(view->toPlainText(), text);
                QVERIFY(!view->accessibleName().isEmpty());
                QVERIFY(view->verticalScrollBar()->maximum() > 0);
                // The text is read from the keyboard to its end.
                view->setFocus();
                QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
                QVERIFY(view->textCursor().atEnd());
                QVERIFY(view->verticalScrollBar()->value() > 0);
                QVERIFY(view->viewport()->rect().contains(view->cursorRect()));
                // Return still answers the box, with its first button as before.
                QTest::keyClick(view, Qt::Key_Return);
            } else {
                QTest::keyClick(box, Qt::Key_Return);
            }
        });
        if (question)
            QVERIFY(MsgBox::ask(text, QStringLiteral("WARNING!")));
        else
            MsgBox::info(text);
        QVERIFY(looked);
    }

    void escapeAnswersNo()
    {
        whenShown([](QMessageBox *box) { QTest::keyClick(box, Qt::Key_Escape); });
        QVERIFY(!MsgBox::ask(words(6000), QStringLiteral("Would you?")));
    }

    // Messages are typed by users: markup in them is text to show.
    void markupIsShownAsText()
    {
        whenShown([](QMessageBox *box) {
            QCOMPARE(box->textFormat(), Qt::PlainText);
            box->button(QMessageBox::Ok)->click();
        });
        MsgBox::info(QStringLiteral("<b>Dentist</b>"));
    }
};

QTEST_MAIN(tst_msgbox)
#include "tst_msgbox.moc"
