/*
 * Gives the calendar face its own screen reader tree through a Qt accessibility factory.
 * faceFactory gives the skin picture a grouping interface. Its children are rebuilt on each query
 * from the labels directly under it, in a fixed order: long date, weekday letters, day cells 1 to
 * 31, then the time, skipping hidden ones. Each label directly on a SkinPicture gets a static-text
 * interface whose name comes from today's date. install registers the factory once.
 */
#include "face/faceaccessible.h"

#include "face/calendarmod.h"
#include "face/facelayout.h"
#include "face/frm_main.h"
#include "face/monthgrid.h"
#include "face/skinpicture.h"
#include "settings/clock.h"

#include <QAccessibleWidget>
#include <QLabel>
#include <QRegularExpression>

namespace {

// 1 to 31 for the day cell pic1 to pic31, else 0.
int dayOfCell(const QObject *object)
{
    // Day 1 to 9 without a leading zero, 10 to 29, or 30 and 31; "pic0", "pic05" and "pic32" do
    // not match and give 0.
    static const QRegularExpression cellName(QStringLiteral("^pic([1-9]|[12][0-9]|3[01])$"));
    const QRegularExpressionMatch match = cellName.match(object->objectName());
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

// 0 to 6 for the weekday letters, else -1.
int columnOfLetter(const QObject *object)
{
    // Compares against the design's spelling, so "day_1" gives 0 and "DAY_3" gives 2, while
    // "DAY_1" gives -1.
    for (int i = 0; i < 7; ++i) {
        if (object->objectName() == QLatin1String(FaceLayout::LetterNames[i]))
            return i;
    }
    return -1;
}

// The skin picture: its children in reading order, without the lines and marks, and
// without the cells of the days the month lacks.
class FaceInterface : public QAccessibleWidget {
public:
    explicit FaceInterface(QWidget *picture)
        : QAccessibleWidget(picture, QAccessible::Grouping)
    {
    }

    // The list is rebuilt on every call, so a cell hidden between two queries drops out of the
    // count at once.
    int childCount() const override { return int(readable().size()); }
    QAccessibleInterface *child(int index) const override
    {
        const QList<QWidget *> children = readable();
        // An index outside the current list gives no interface rather than a stale child.
        return index >= 0 && index < children.size() ? QAccessible::queryAccessibleInterface(children[index]) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        // A child that is not in the reading list, such as a grid line or a red mark, gives -1.
        return child ? int(readable().indexOf(qobject_cast<QWidget *>(child->object()))) : -1;
    }

private:
    QList<QWidget *> readable() const
    {
        QList<QWidget *> order;
        auto add = [&](const QString &name) {
            // Only direct children count, and isHidden tests the label's own flag, so labels still
            // count while the whole window is hidden.
            if (auto *label = widget()->findChild<QLabel *>(name, Qt::FindDirectChildrenOnly); label && !label->isHidden())
                order << label;
        };
        add(QStringLiteral("lab_day"));
        for (const char *letter : FaceLayout::LetterNames)
            add(QString::fromLatin1(letter));
        // Cells hidden for days the month lacks fall out here, so the count matches the month's
        // length.
        for (int day = 1; day <= 31; ++day)
            add(QStringLiteral("pic%1").arg(day));
        add(QStringLiteral("lab_time"));
        return order;
    }
};

// A label on the face: a day cell or a weekday letter says what it stands for; the others
// are read as they are.
class FaceLabelInterface : public QAccessibleWidget {
public:
    explicit FaceLabelInterface(QWidget *label)
        : QAccessibleWidget(label, QAccessible::StaticText)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        if (t != QAccessible::Name)
            return QAccessibleWidget::text(t);
        const QDate today = Clock::today();
        // Day 31 in a 30-day month makes an invalid date and falls through; not being a letter
        // either, it is read by its accessible name or its text.
        if (const int day = dayOfCell(object())) {
            const QDate date(today.year(), today.month(), day);
            if (date.isValid())
                return MonthGrid::dayCellName(date, marked(day) ? appointments(date) : 0);
        }
        if (const int column = columnOfLetter(object()); column >= 0)
            return MonthGrid::weekdayNames(today).value(column);
        const QString name = widget()->accessibleName();
        // The factory builds this interface only for a QLabel, so the cast holds; an empty
        // accessible name means the caption is read.
        return name.isEmpty() ? static_cast<QLabel *>(widget())->text() : name;
    }

private:
    int appointments(const QDate &date) const
    {
        // Outside a frm_main window the count comes from appointmentCount with an empty second
        // argument.
        const auto *calendar = qobject_cast<const frm_main *>(widget()->window());
        return calendar ? calendar->appointmentsOn(date) : appointmentCount(date, {});
    }
    // The day's red mark shows: only then is data.ini read to count.
    bool marked(int day) const
    {
        // The mark l_N is a sibling of the cell under the same parent, found by the day number.
        const QWidget *mark = widget()->parentWidget()->findChild<QWidget *>(QStringLiteral("l_%1").arg(day),
                                                                             Qt::FindDirectChildrenOnly);
        return mark && !mark->isHidden();
    }
};

QAccessibleInterface *faceFactory(const QString &className, QObject *object)
{
    auto *widget = qobject_cast<QWidget *>(object);
    if (!widget)
        return nullptr;
    // Returning null for other classes lets Qt use its usual interface for them.
    if (className == QLatin1String("SkinPicture"))
        return new FaceInterface(widget);
    // Only labels placed directly on the skin picture are read this way; other labels elsewhere
    // keep the standard interface.
    if (className == QLatin1String("QLabel") && qobject_cast<SkinPicture *>(widget->parentWidget()))
        return new FaceLabelInterface(widget);
    return nullptr;
}

} // namespace

namespace FaceAccessible {

void install()
{
    // The flag makes later calls do nothing, so the factory is registered at most once per
    // process.
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(faceFactory);
}

} // namespace FaceAccessible
