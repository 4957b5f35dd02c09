#pragma once
// Answers the program's message boxes as they appear and remembers what they said. A hook
// may run while a box still waits, to look at what goes on behind it.

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <functional>

class BoxAnswerer : public QObject {
public:
    explicit BoxAnswerer(QMessageBox::StandardButton answerToQuestions = QMessageBox::No)
        : m_answer(answerToQuestions)
    {
        m_timer.setInterval(5);
        connect(&m_timer, &QTimer::timeout, this, &BoxAnswerer::answer);
        m_timer.start();
    }

    QStringList texts;
    QStringList captions;
    std::function<void()> whileWaiting;

private:
    void answer()
    {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        texts << box->text();
        captions << box->windowTitle();
        if (whileWaiting)
            whileWaiting();
        QAbstractButton *button = box->button(QMessageBox::Ok);
        if (!button)
            button = box->button(m_answer);
        button->click();
    }

    QTimer m_timer;
    QMessageBox::StandardButton m_answer;
};
