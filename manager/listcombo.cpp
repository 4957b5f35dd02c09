/*
 * Builds a read-only text line above a list widget, in a column with no margins or spacing. A
 * mouse click on a line, or an arrow-key move onto one, copies that line into the text line and
 * emits clicked(). choose() handles key moves and calls from code, and setText() is the step that
 * every path shares.
 */
#include "manager/listcombo.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

namespace {

// Reports a line chosen with the arrow keys as well as one clicked with the mouse.
class KeyList : public QListWidget {
public:
    using QListWidget::QListWidget;
    // Called only after a key press has moved the current row onto a real line. When it is left
    // empty, key moves report nothing.
    std::function<void()> moved;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        // The row is compared before and after the base handler runs. A key that moves nothing,
        // such as Down on the last line, reports no choice, and neither does a row of -1.
        const int before = currentRow();
        QListWidget::keyPressEvent(event);
        if (currentRow() != before && currentRow() >= 0 && moved)
            moved();
    }
};

} // namespace

ListCombo::ListCombo(QWidget *parent)
    : QWidget(parent)
{
    m_edit = new QLineEdit(this);
    m_edit->setReadOnly(true);
    // Focus given to the widget goes to the list, where the arrow keys act, and never to the text
    // line.
    m_edit->setFocusPolicy(Qt::NoFocus);
    auto *list = new KeyList(this);
    m_list = list;
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFocusProxy(m_list);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_edit);
    layout->addWidget(m_list);

    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        setText(item->text());
        emit clicked();
    });
    list->moved = [this] { choose(m_list->currentRow()); };
}

QString ListCombo::text() const
{
    return m_edit->text();
}

void ListCombo::setText(const QString &text)
{
    m_edit->setText(text);
    // A line longer than the box shows its start rather than its end.
    m_edit->setCursorPosition(0);
}

void ListCombo::addItem(const QString &line)
{
    m_list->addItem(line);
}

QStringList ListCombo::items() const
{
    QStringList lines;
    for (int i = 0; i < m_list->count(); ++i)
        lines << m_list->item(i)->text();
    return lines;
}

void ListCombo::choose(int row)
{
    QListWidgetItem *item = m_list->item(row);
    // A row outside 0..count-1 gives no item, so nothing changes and no click is reported.
    if (!item)
        return;
    m_list->setCurrentRow(row);
    setText(item->text());
    emit clicked();
}
