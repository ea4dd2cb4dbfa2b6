#include "platform/linux/status_notifier_item.h"

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QImage>
#include <QMenu>
#include <QtEndian>
#include <optional>

#include "platform/linux/dbus_menu_exporter.h"

namespace vertavo {

namespace {

const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
// Hosts pick the size that suits their panel from these.
constexpr int kIconSizes[] = {16, 22, 24, 32, 48};

TrayPixmaps pixmapsOf(const QIcon& icon) {
    TrayPixmaps pixmaps;
    for (const int size : kIconSizes) {
        const QImage image =
            icon.pixmap(QSize(size, size)).toImage().convertToFormat(QImage::Format_ARGB32);
        if (image.isNull()) {
            continue;
        }
        TrayPixmap pixmap{image.width(), image.height(), {}};
        pixmap.argb.resize(static_cast<qsizetype>(image.width()) * image.height() * 4);
        auto* out = reinterpret_cast<uchar*>(pixmap.argb.data());
        for (int y = 0; y < image.height(); ++y) {
            const auto* row = reinterpret_cast<const quint32*>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x, out += 4) {
                qToBigEndian(row[x], out);
            }
        }
        pixmaps << pixmap;
    }
    return pixmaps;
}

}  // namespace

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

  public slots:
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

StatusNotifierItem::StatusNotifierItem(QDBusConnection bus, QObject* parent)
    : QObject(parent), bus_(std::move(bus)) {
    registerTrayBusTypes();
    static int made = 0;
    service_ = QStringLiteral("org.kde.StatusNotifierItem-%1-%2")
                   .arg(QCoreApplication::applicationPid())
                   .arg(++made);
    new StatusNotifierItemAdaptor(this);
    exporter_ = new DBusMenuExporter(this);
    toolTip_.title = QStringLiteral("Vertavo");
}

StatusNotifierItem::~StatusNotifierItem() {
    if (shown_) {
        bus_.unregisterObject(QLatin1String(itemPath));
        bus_.unregisterObject(QLatin1String(menuPath));
        bus_.unregisterService(service_);
    }
}

void StatusNotifierItem::setIcon(const QIcon& icon) {
    pixmaps_ = pixmapsOf(icon);
    emit iconChanged();
}

void StatusNotifierItem::setToolTip(const QString& text) {
    toolTip_.title = text;
    emit toolTipChanged();
}

void StatusNotifierItem::setContextMenu(QMenu* menu) {
    menu_ = menu;
    exporter_->setMenu(menu);
}

void StatusNotifierItem::show() {
    if (shown_ || !bus_.isConnected()) {
        return;
    }
    shown_ = true;
    bus_.registerObject(QLatin1String(itemPath), this, QDBusConnection::ExportAdaptors);
    (void)exportMenu(bus_, QLatin1String(menuPath), exporter_);
    named_ = bus_.registerService(service_);
    // A watcher that comes (back) later, as when the panel restarts, has to hear of us again.
    watcher_ = new QDBusServiceWatcher(kWatcherService, bus_,
                                       QDBusServiceWatcher::WatchForRegistration, this);
    connect(watcher_, &QDBusServiceWatcher::serviceRegistered, this,
            &StatusNotifierItem::registerWithWatcher);
    registerWithWatcher();
}

void StatusNotifierItem::registerWithWatcher() {
    QDBusMessage call =
        QDBusMessage::createMethodCall(kWatcherService, kWatcherPath, kWatcherService,
                                       QStringLiteral("RegisterStatusNotifierItem"));
    // Without a name of its own, the item's path on our unique name says the same.
    call << (named_ ? service_ : QLatin1String(itemPath));
    call.setAutoStartService(false);
    bus_.send(call);
}

void StatusNotifierItem::activate(int x, int y) {
    // Some hosts send 0, 0 when they do not know; a real item is never in that corner.
    std::optional<QPoint> at;
    if (x != 0 || y != 0) {
        at = QPoint(x, y);
    }
    // After the reply has gone out, and never into a gone item.
    QMetaObject::invokeMethod(
        this,
        [this, at] {
            if (onTrigger) {
                onTrigger(at);
            }
        },
        Qt::QueuedConnection);
}

void StatusNotifierItem::contextMenu(int x, int y) {
    // A host that does not read the exported menu asks us to show it.
    QMetaObject::invokeMethod(
        this,
        [menu = menu_, x, y] {
            if (menu) {
                menu->popup(QPoint(x, y));
            }
        },
        Qt::QueuedConnection);
}

}  // namespace vertavo

#include "status_notifier_item.moc"
