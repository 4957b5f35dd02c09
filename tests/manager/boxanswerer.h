#pragma once
// Answers the program's message boxes as a user would and remembers what each one said.
// Every box is answered with the next of the given buttons; with none left, OK or No.

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

class BoxAnswerer : public QObject {
public:
    explicit BoxAnswerer(QList<QMessageBox::StandardButton> answers = {})
        : m_answers(std::move(answers))
    {
        connect(&m_timer, &QTimer::timeout, this, &BoxAnswerer::answer);
        m_timer.start(5);
    }

    // "caption|text" of every box, in the order they appeared.
    QStringList seen;

private:
    void answer()
    {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        seen << box->windowTitle() + u'|' + box->text();
        QMessageBox::StandardButton choice = box->button(QMessageBox::Ok) ? QMessageBox::Ok : QMessageBox::No;
        if (!m_answers.isEmpty())
            choice = m_answers.takeFirst();
        if (QAbstractButton *button = box->button(choice))
            button->click();
        else
            box->reject();
    }

    QList<QMessageBox::StandardButton> m_answers;
    QTimer m_timer;
};
