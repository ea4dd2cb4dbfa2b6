#pragma once

#include <QByteArray>
#include <QDBusArgument>
#include <QDBusVariant>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace vertavo {

// The bus types of a tray item and its menu, as the StatusNotifierItem and dbusmenu interfaces
// define them.

// One picture of the icon, (iiay): ARGB32 pixels in network byte order.
struct TrayPixmap {
    int width = 0;
    int height = 0;
    QByteArray argb;
};
using TrayPixmaps = QList<TrayPixmap>;

// The item's tooltip, (sa(iiay)ss).
struct TrayToolTip {
    QString iconName;
    TrayPixmaps pixmaps;
    QString title;
    QString text;
};

// One menu entry's properties, (ia{sv}).
struct MenuItemProperties {
    int id = 0;
    QVariantMap properties;
};
using MenuItemPropertiesList = QList<MenuItemProperties>;

// Properties an entry no longer has, (ias).
struct MenuItemRemovedProperties {
    int id = 0;
    QStringList names;
};
using MenuItemRemovedPropertiesList = QList<MenuItemRemovedProperties>;

// An entry with its children, (ia{sv}av); each child is a variant holding the same structure.
struct MenuLayout {
    int id = 0;
    QVariantMap properties;
    QList<MenuLayout> children;
};

// One event of a group, (isvu).
struct MenuEvent {
    int id = 0;
    QString eventId;
    QDBusVariant data;
    uint timestamp = 0;
};
using MenuEvents = QList<MenuEvent>;

QDBusArgument& operator<<(QDBusArgument& out, const TrayPixmap& pixmap);
const QDBusArgument& operator>>(const QDBusArgument& in, TrayPixmap& pixmap);
QDBusArgument& operator<<(QDBusArgument& out, const TrayToolTip& tip);
const QDBusArgument& operator>>(const QDBusArgument& in, TrayToolTip& tip);
QDBusArgument& operator<<(QDBusArgument& out, const MenuItemProperties& item);
const QDBusArgument& operator>>(const QDBusArgument& in, MenuItemProperties& item);
QDBusArgument& operator<<(QDBusArgument& out, const MenuItemRemovedProperties& item);
const QDBusArgument& operator>>(const QDBusArgument& in, MenuItemRemovedProperties& item);
QDBusArgument& operator<<(QDBusArgument& out, const MenuLayout& layout);
const QDBusArgument& operator>>(const QDBusArgument& in, MenuLayout& layout);
QDBusArgument& operator<<(QDBusArgument& out, const MenuEvent& event);
const QDBusArgument& operator>>(const QDBusArgument& in, MenuEvent& event);

// Registers the types above with Qt's bus layer; safe to call more than once.
void registerTrayBusTypes();

}  // namespace vertavo

Q_DECLARE_METATYPE(vertavo::TrayPixmap)
Q_DECLARE_METATYPE(vertavo::TrayToolTip)
Q_DECLARE_METATYPE(vertavo::MenuItemProperties)
Q_DECLARE_METATYPE(vertavo::MenuItemRemovedProperties)
Q_DECLARE_METATYPE(vertavo::MenuLayout)
Q_DECLARE_METATYPE(vertavo::MenuEvent)
