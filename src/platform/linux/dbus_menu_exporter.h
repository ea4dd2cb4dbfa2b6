#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QGuiApplication>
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
    bool handleEvent(int id, const QString& eventId);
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

// The interface's own names; every call goes to the exporter.
class DBusMenuAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.canonical.dbusmenu")
    Q_PROPERTY(uint Version READ version)
    Q_PROPERTY(QString TextDirection READ textDirection)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(QStringList IconThemePath READ iconThemePath)

  public:
    explicit DBusMenuAdaptor(DBusMenuExporter* exporter)
        : QDBusAbstractAdaptor(exporter), exporter_(exporter) {
        connect(exporter, &DBusMenuExporter::layoutUpdated, this, &DBusMenuAdaptor::LayoutUpdated);
    }

    [[nodiscard]] uint version() const { return 3; }
    [[nodiscard]] QString textDirection() const {
        return QGuiApplication::isRightToLeft() ? QStringLiteral("rtl") : QStringLiteral("ltr");
    }
    [[nodiscard]] QString status() const { return QStringLiteral("normal"); }
    [[nodiscard]] QStringList iconThemePath() const { return {}; }

  public slots:  // NOLINT(readability-redundant-access-specifiers): Qt's slots section
    // Qt's bus layer finds these slots by their types' names: spelled out in full.
    uint GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames,
                   vertavo::MenuLayout& layout) {
        return exporter_->layout(parentId, recursionDepth, propertyNames, layout);
    }
    QList<vertavo::MenuItemProperties> GetGroupProperties(const QList<int>& ids,
                                                          const QStringList& propertyNames) {
        return exporter_->groupProperties(ids, propertyNames);
    }
    QDBusVariant GetProperty(int id, const QString& name) {
        return QDBusVariant(exporter_->property(id, name));
    }
    void Event(int id, const QString& eventId, const QDBusVariant& /*data*/, uint /*timestamp*/) {
        exporter_->handleEvent(id, eventId);
    }
    QList<int> EventGroup(const QList<vertavo::MenuEvent>& events) {
        QList<int> errors;
        for (const MenuEvent& event : events) {
            if (!exporter_->handleEvent(event.id, event.eventId)) {
                errors << event.id;
            }
        }
        return errors;
    }
    // The entries are always up to date: nothing to refresh before the host shows them.
    bool AboutToShow(int /*id*/) { return false; }
    QList<int> AboutToShowGroup(const QList<int>& /*ids*/, QList<int>& idErrors) {
        idErrors.clear();
        return {};
    }

  signals:
    void ItemsPropertiesUpdated(const QList<vertavo::MenuItemProperties>& updatedProps,
                                const QList<vertavo::MenuItemRemovedProperties>& removedProps);
    void LayoutUpdated(uint revision, int parent);
    void ItemActivationRequested(int id, uint timestamp);

  private:
    DBusMenuExporter* exporter_;
};

}  // namespace vertavo
