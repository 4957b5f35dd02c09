#pragma once
// The notification-area icon: owns the icon and its pop-up menu, turns the icon's mouse
// activity into events, and removes the icon when it is destroyed.

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QString>

class QAction;
class QMenu;
class QSystemTrayIcon;

class frmSysTray : public QObject {
    Q_OBJECT

public:
    explicit frmSysTray(QObject *parent = nullptr);
    ~frmSysTray() override;

    // Takes the icon out of the notification area at once and deletes the object from the
    // event loop; safe from inside the handler of one of its own menu items.
    void remove();

    QString ToolTip() const { return m_tip; }
    // At most 63 characters are kept, as the notification area shows no more.
    void setToolTip(const QString &tip);
    QIcon IconHandle() const { return m_icon; }
    void setIconHandle(const QIcon &icon);

    // Adds an item at the end of the menu and returns its index; the caption "-" makes a
    // separator line. With isDefault the item becomes the menu's default (shown in bold).
    int AddMenuItem(const QString &caption, const QString &key = QString(), bool isDefault = false);
    void EnableMenuItem(int index, bool enabled);
    int RemoveMenuItem(int index);
    int DefaultMenuIndex() const { return m_defaultIndex; }
    void setDefaultMenuIndex(int index);
    void ShowMenu();

    QMenu *mnuPopup() const { return m_popup; }
    int itemCount() const { return int(m_items.size()); }
    QAction *item(int index) const;

signals:
    void SysTrayMouseDown(int button);
    void SysTrayMouseUp(int button);
    void SysTrayMouseMove();
    void SysTrayDoubleClick(int button);
    void MenuClick(int index, const QString &key);

private:
    bool validIndex(int index) const { return index >= 0 && index < int(m_items.size()); }
    void updateDefault();

    QSystemTrayIcon *m_icon_ = nullptr;
    QMenu *m_popup = nullptr;
    QList<QAction *> m_items; // mnuSysTray
    QString m_tip;
    QIcon m_icon;
    int m_defaultIndex = 0;
};
