#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QGuiApplication>
#include <QObject>
#include <QPointer>
#include <QString>

#include "app/tray_icon.h"
#include "platform/linux/tray_bus_types.h"

class QDBusServiceWatcher;
class QMenu;

namespace vertavo {

class DBusMenuExporter;

// The tray icon as a StatusNotifierItem of our own on the session bus, registered with the
// desktop's org.kde.StatusNotifierWatcher, with our QMenu exported as its dbusmenu. Unlike Qt's
// tray class it hands on the place a host sends with Activate(x, y), which is all a host tells
// of where its item is. It registers again when the watcher comes back (a panel restarting).
class StatusNotifierItem final : public QObject, public TrayIcon {
    Q_OBJECT

  public:
    static constexpr const char* itemPath = "/StatusNotifierItem";
    static constexpr const char* menuPath = "/MenuBar";

    explicit StatusNotifierItem(QDBusConnection bus = QDBusConnection::sessionBus(),
                                QObject* parent = nullptr);
    ~StatusNotifierItem() override;
    StatusNotifierItem(const StatusNotifierItem&) = delete;
    StatusNotifierItem& operator=(const StatusNotifierItem&) = delete;

    void setIcon(const QIcon& icon) override;
    void setToolTip(const QString& text) override;
    void setContextMenu(QMenu* menu) override;
    // Puts the item on the bus and registers it with the watcher.
    void show() override;
    // A host never says where its item is.
    [[nodiscard]] QRect geometry() const override { return {}; }

    // The bus name the item is registered under.
    [[nodiscard]] QString serviceName() const { return service_; }
    [[nodiscard]] const TrayPixmaps& pixmaps() const { return pixmaps_; }
    [[nodiscard]] const TrayToolTip& toolTip() const { return toolTip_; }

    // The interface's calls, in its terms; the coordinates are the host's screen coordinates.
    void activate(int x, int y);
    void contextMenu(int x, int y);

  signals:
    void iconChanged();
    void toolTipChanged();

  private:
    void registerWithWatcher();

    QDBusConnection bus_;
    QString service_;
    QPointer<QMenu> menu_;
    DBusMenuExporter* exporter_ = nullptr;
    QDBusServiceWatcher* watcher_ = nullptr;
    TrayPixmaps pixmaps_;
    TrayToolTip toolTip_;
    bool shown_ = false;
    bool named_ = false;
};

// The org.kde.StatusNotifierItem interface over the item.
class StatusNotifierItemAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ category)
    Q_PROPERTY(QString Id READ id)
    Q_PROPERTY(QString Title READ title)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(int WindowId READ windowId)
    Q_PROPERTY(QString IconThemePath READ empty)
    Q_PROPERTY(QString IconName READ empty)
    Q_PROPERTY(QList<vertavo::TrayPixmap> IconPixmap READ iconPixmap)
    Q_PROPERTY(QString OverlayIconName READ empty)
    Q_PROPERTY(QList<vertavo::TrayPixmap> OverlayIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionIconName READ empty)
    Q_PROPERTY(QList<vertavo::TrayPixmap> AttentionIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionMovieName READ empty)
    Q_PROPERTY(vertavo::TrayToolTip ToolTip READ toolTip)
    Q_PROPERTY(bool ItemIsMenu READ itemIsMenu)
    Q_PROPERTY(QDBusObjectPath Menu READ menu)

  public:
    explicit StatusNotifierItemAdaptor(StatusNotifierItem* item)
        : QDBusAbstractAdaptor(item), item_(item) {
        connect(item, &StatusNotifierItem::iconChanged, this, &StatusNotifierItemAdaptor::NewIcon);
        connect(item, &StatusNotifierItem::toolTipChanged, this,
                &StatusNotifierItemAdaptor::NewToolTip);
    }

    [[nodiscard]] QString category() const { return QStringLiteral("ApplicationStatus"); }
    [[nodiscard]] QString id() const { return QStringLiteral("vertavo"); }
    [[nodiscard]] QString title() const { return QStringLiteral("Vertavo"); }
    [[nodiscard]] QString status() const { return QStringLiteral("Active"); }
    [[nodiscard]] int windowId() const { return 0; }
    [[nodiscard]] QString empty() const { return {}; }
    [[nodiscard]] TrayPixmaps iconPixmap() const { return item_->pixmaps(); }
    [[nodiscard]] TrayPixmaps noPixmaps() const { return {}; }
    [[nodiscard]] TrayToolTip toolTip() const { return item_->toolTip(); }
    // A left click is ours (the popover); the menu is for a right click.
    [[nodiscard]] bool itemIsMenu() const { return false; }
    [[nodiscard]] QDBusObjectPath menu() const {
        return QDBusObjectPath(QLatin1String(StatusNotifierItem::menuPath));
    }

  public slots:  // NOLINT(readability-redundant-access-specifiers): Qt's slots section
    void Activate(int x, int y) { item_->activate(x, y); }
    void SecondaryActivate(int x, int y) { item_->activate(x, y); }
    void ContextMenu(int x, int y) { item_->contextMenu(x, y); }
    void Scroll(int /*delta*/, const QString& /*orientation*/) {}

  signals:
    void NewTitle();
    void NewIcon();
    void NewAttentionIcon();
    void NewOverlayIcon();
    void NewToolTip();
    void NewStatus(const QString& status);

  private:
    StatusNotifierItem* item_;
};

}  // namespace vertavo
