#include "app/firstpaint.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace {

// A window that is never painted (hidden at once, or a platform that draws nothing) still
// gets its work done.
constexpr int LongestWaitMs = 500;

class FirstPaintWatch : public QObject {
public:
    FirstPaintWatch(QWidget *window, std::function<void()> work)
        : QObject(window)
        , m_work(std::move(work))
    {
        window->installEventFilter(this);
        QTimer::singleShot(LongestWaitMs, this, &FirstPaintWatch::run);
    }

    bool eventFilter(QObject *, QEvent *event) override
    {
        // Posted: the paint finishes and reaches the screen before the work begins. A window
        // hidden before its first paint waits for nothing.
        if (event->type() == QEvent::Paint || event->type() == QEvent::Hide)
            QTimer::singleShot(0, this, &FirstPaintWatch::run);
        return false;
    }

private:
    void run()
    {
        if (!m_work)
            return;
        parent()->removeEventFilter(this);
        const std::function<void()> work = std::move(m_work);
        m_work = nullptr;
        deleteLater();
        work();
    }

    std::function<void()> m_work;
};

} // namespace

namespace FirstPaint {

void then(QWidget *window, std::function<void()> work)
{
    new FirstPaintWatch(window, std::move(work));
}

} // namespace FirstPaint
