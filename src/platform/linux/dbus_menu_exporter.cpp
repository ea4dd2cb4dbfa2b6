/*
 * Answers dbusmenu requests from a live QMenu instead of a stored copy of it. A host first asks
 * for a layout, which walks the actions and gives them numeric ids; later property requests and
 * click events come back with those ids and are resolved to the actions again. Changes to the
 * watched menu travel the other way: the event filter raises the revision and queues one signal
 * telling the host to fetch the layout anew. Id 0 stands for the menu itself, so action ids start
 * at 1.
 */
#include "platform/linux/dbus_menu_exporter.h"

#include <QAction>
#include <QDBusAbstractAdaptor>
#include <QEvent>
#include <QGuiApplication>
#include <QMenu>

namespace vertavo {

namespace {

// A menu text's "&" marks the shortcut letter and "&&" is a plain "&"; dbusmenu marks it with
// "_" instead, and a plain "_" is "__".
QString busLabel(const QString& text) {
    // For example, "Save && &Quit_now" becomes "Save & _Quit__now": the pair gives one "&", the
    // single "&" gives the "_" mark, and the plain "_" is doubled.
    QString label;
    label.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'&') {
            if (i + 1 < text.size() && text.at(i + 1) == u'&') {
                // Skips the second "&" of the pair, which would otherwise be read as a shortcut
                // mark.
                label += u'&';
                ++i;
            } else {
                label += u'_';
            }
        } else if (c == u'_') {
            label += QStringLiteral("__");
        } else {
            label += c;
        }
    }
    return label;
}

}  // namespace

DBusMenuExporter::DBusMenuExporter(QObject* parent) : QObject(parent) {
    // The bus types are registered before anything can be exported, since Qt can only marshal
    // types it knows. The adaptor is a child of this object and is deleted with it.
    registerTrayBusTypes();
    new DBusMenuAdaptor(this);
}

DBusMenuExporter::~DBusMenuExporter() = default;

void DBusMenuExporter::setMenu(QMenu* menu) {
    if (menu_) {
        // Without this, changes to the previous menu would keep raising the revision.
        menu_->removeEventFilter(this);
    }
    menu_ = menu;
    if (menu_) {
        watch(menu_);
    }
    // Runs for a null menu too, so a host learns that the entries are gone.
    changed();
}

void DBusMenuExporter::watch(QMenu* menu) {
    menu->installEventFilter(this);
}

bool DBusMenuExporter::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::ActionAdded:
        case QEvent::ActionChanged:
        case QEvent::ActionRemoved:
            changed();
            break;
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}

void DBusMenuExporter::changed() {
    // The revision counts every change, but only the first in a turn queues the signal. Three
    // changes starting from revision 1 give a single signal carrying 4, because the lambda reads
    // the revision when it runs.
    ++revision_;
    if (announcePending_) {
        return;
    }
    announcePending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            announcePending_ = false;
            emit layoutUpdated(revision_, 0);
        },
        Qt::QueuedConnection);
}

int DBusMenuExporter::idOf(QAction* action) {
    const auto found = ids_.constFind(action);
    // The key is a bare address, which a new action can reuse after the old one is deleted. The
    // QPointer is null by then, so the comparison fails and the new action gets a fresh id instead
    // of inheriting the old one.
    if (found != ids_.constEnd() && actions_.value(*found) == action) {
        return *found;
    }
    const int id = nextId_++;
    ids_.insert(action, id);
    actions_.insert(id, action);
    return id;
}

QAction* DBusMenuExporter::actionOf(int id) const {
    // Null both for an id that was never given out and for an action deleted since.
    return actions_.value(id).data();
}

QVariantMap DBusMenuExporter::propertiesOf(QAction* action, const QStringList& names) {
    QVariantMap properties;
    if (action->isSeparator()) {
        properties.insert(QStringLiteral("type"), QStringLiteral("separator"));
    } else {
        properties.insert(QStringLiteral("label"), busLabel(action->text()));
        if (action->menu() != nullptr) {
            properties.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
        }
        if (action->isCheckable()) {
            properties.insert(QStringLiteral("toggle-type"), action->actionGroup() != nullptr
                                                                 ? QStringLiteral("radio")
                                                                 : QStringLiteral("checkmark"));
            properties.insert(QStringLiteral("toggle-state"), action->isChecked() ? 1 : 0);
        }
    }
    // Only what differs from the defaults (enabled, visible) is sent.
    if (!action->isEnabled()) {
        properties.insert(QStringLiteral("enabled"), false);
    }
    if (!action->isVisible()) {
        properties.insert(QStringLiteral("visible"), false);
    }
    // An empty list asks for all properties; otherwise those not named are dropped.
    if (!names.isEmpty()) {
        for (auto it = properties.begin(); it != properties.end();) {
            it = names.contains(it.key()) ? std::next(it) : properties.erase(it);
        }
    }
    return properties;
}

void DBusMenuExporter::fill(MenuLayout& entry, QMenu* menu, int depth, const QStringList& names) {
    if (menu == nullptr || depth == 0) {
        return;
    }
    for (QAction* action : menu->actions()) {
        MenuLayout child;
        child.id = idOf(action);
        child.properties = propertiesOf(action, names);
        // A negative depth is passed on unchanged and so has no limit. Depth 1 lists the direct
        // entries, whose own call then stops at 0.
        fill(child, action->menu(), depth < 0 ? depth : depth - 1, names);
        entry.children << child;
    }
}

uint DBusMenuExporter::layout(int parentId, int depth, const QStringList& names, MenuLayout& out) {
    out = MenuLayout{};
    out.id = parentId;
    QMenu* menu = nullptr;
    if (parentId == 0) {
        menu = menu_;
        out.properties.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
    } else if (QAction* action = actionOf(parentId)) {
        // Null for an entry without a submenu, which fill() turns into an empty list of children.
        // An unknown id ends the same way, with no properties either.
        menu = action->menu();
        out.properties = propertiesOf(action, names);
    }
    fill(out, menu, depth, names);
    return revision_;
}

MenuItemPropertiesList DBusMenuExporter::groupProperties(const QList<int>& ids,
                                                         const QStringList& names) {
    MenuItemPropertiesList list;
    for (const int id : ids) {
        if (QAction* action = actionOf(id)) {
            list << MenuItemProperties{id, propertiesOf(action, names)};
        }
    }
    return list;
}

QVariant DBusMenuExporter::property(int id, const QString& name) {
    QAction* action = actionOf(id);
    return action != nullptr ? propertiesOf(action, {}).value(name) : QVariant();
}

bool DBusMenuExporter::handleEvent(int id, const QString& eventId) {
    QAction* action = actionOf(id);
    if (action == nullptr) {
        // The root is a valid target although it has no action, so only an unknown id counts as an
        // error.
        return id == 0;
    }
    // Other events, and clicks on disabled entries, separators or submenus, are accepted without
    // effect.
    if (eventId == QLatin1String("clicked") && action->isEnabled() && !action->isSeparator() &&
        action->menu() == nullptr) {
        QMetaObject::invokeMethod(
            action,
            [action = QPointer<QAction>(action)] {
                if (action) {
                    action->trigger();
                }
            },
            Qt::QueuedConnection);
    }
    return true;
}

bool exportMenu(QDBusConnection bus, const QString& path, DBusMenuExporter* exporter) {
    // Only adaptors are exported, so the bus sees the DBusMenuAdaptor interface and not the
    // exporter's own methods.
    return bus.registerObject(path, exporter, QDBusConnection::ExportAdaptors);
}

}  // namespace vertavo
