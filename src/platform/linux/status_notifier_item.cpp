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
