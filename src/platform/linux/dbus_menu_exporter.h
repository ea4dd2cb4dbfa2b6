#pragma once

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include "platform/linux/tray_bus_types.h"

class QAction;
class QMenu;

namespace vertavo {

// Our QMenu on the bus as a com.canonical.dbusmenu object, the menu a StatusNotifierItem host
// shows on a right click: entries read live from the menu's actions, a layout change announced
// when an action changes (coalesced to one per event-loop turn), and a host's "clicked" event
// triggering the action on a later turn (after the reply has gone out).
class DBusMenuExporter final : public QObject {
    Q_OBJECT

  public:
    explicit DBusMenuExporter(QObject* parent = nullptr);
    ~DBusMenuExporter() override;
    DBusMenuExporter(const DBusMenuExporter&) = delete;
    DBusMenuExporter& operator=(const DBusMenuExporter&) = delete;

    // The menu to export; it must outlive this object or be replaced first. May be null.
    void setMenu(QMenu* menu);

    // The bus interface's calls, in its terms.
    [[nodiscard]] uint layout(int parentId, int depth, const QStringList& names, MenuLayout& out);
    [[nodiscard]] MenuItemPropertiesList groupProperties(const QList<int>& ids,
                                                         const QStringList& names);
    [[nodiscard]] QVariant property(int id, const QString& name);
    // False when no entry has that id.
    bool event(int id, const QString& eventId);
    [[nodiscard]] uint revision() const { return revision_; }

  signals:
    void layoutUpdated(uint revision, int parent);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    int idOf(QAction* action);
    [[nodiscard]] QAction* actionOf(int id) const;
    [[nodiscard]] QVariantMap propertiesOf(QAction* action, const QStringList& names);
    void fill(MenuLayout& entry, QMenu* menu, int depth, const QStringList& names);
    void watch(QMenu* menu);
    void changed();

    QPointer<QMenu> menu_;
    QHash<QAction*, int> ids_;
    QHash<int, QPointer<QAction>> actions_;
    int nextId_ = 1;
    uint revision_ = 1;
    bool announcePending_ = false;
};

// Exports `exporter` at `path` on `bus` under the com.canonical.dbusmenu interface.
[[nodiscard]] bool exportMenu(QDBusConnection bus, const QString& path, DBusMenuExporter* exporter);

}  // namespace vertavo
