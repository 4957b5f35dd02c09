#pragma once
// A combo box whose list is always open: a read-only text line above a list. Choosing a
// line of the list, with the mouse or the keys, makes it the text and reports a click.

#include <QWidget>

class QLineEdit;
class QListWidget;

class ListCombo : public QWidget {
    Q_OBJECT

public:
    explicit ListCombo(QWidget *parent = nullptr);

    QString text() const;
    void setText(const QString &text);
    void addItem(const QString &line);
    QStringList items() const;
    // Chooses line `row` as a user would: it becomes the text and clicked() follows.
    void choose(int row);

    QLineEdit *edit() const { return m_edit; }
    QListWidget *list() const { return m_list; }

signals:
    void clicked();

private:
    QLineEdit *m_edit;
    QListWidget *m_list;
};
