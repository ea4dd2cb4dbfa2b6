/*
 * Uses ownership of a D-Bus service name to tell whether an instance is already running, and
 * carries commands to the owner as method calls. claim() exports an object and then asks for the
 * name; from then on incoming calls reach the handler through that object. send() is the other
 * end: it calls the same name, path and interface and turns the reply into an optional string. The
 * destructor gives back what claim() obtained.
 */
#include "platform/linux/bus_instance_channel.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>

#include "core/app_identity.h"

namespace vertavo {

class BusInstanceChannel::Object final : public QDBusVirtualObject {
  public:
    explicit Object(Handler handler) : handler_(std::move(handler)) {}

    QString introspect(const QString& /*path*/) const override {
        QString methods;
        // Built from the command table, so a command added there is described here too. Only
        // status declares an output, matching the reply that handleMessage() sends.
        for (const auto& [command, name] : kInstanceCommands) {
            methods += command == InstanceCommand::status
                           ? QStringLiteral(
                                 "<method name=\"%1\"><arg type=\"s\" direction=\"out\"/>"
                                 "</method>")
                                 .arg(QLatin1String(name))
                           : QStringLiteral("<method name=\"%1\"/>").arg(QLatin1String(name));
        }
        return QStringLiteral("<interface name=\"%1\">%2</interface>")
            .arg(QLatin1String(kInterface), methods);
    }

    // Returning false leaves the message to Qt's own handling; before returning true this method
    // has sent a reply or an error itself. A call without an interface is accepted, since D-Bus
    // lets callers omit it.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.type() != QDBusMessage::MethodCallMessage ||
            message.path() != QLatin1String(kObjectPath)) {
            return false;
        }
        if (!message.interface().isEmpty() && message.interface() != QLatin1String(kInterface)) {
            return false;
        }
        const std::optional<InstanceCommand> command = commandNamed(message.member());
        if (!command) {
            connection.send(message.createErrorReply(
                QDBusError::UnknownMethod, QStringLiteral("No method %1 on %2")
                                               .arg(message.member(), QLatin1String(kInterface))));
            return true;
        }
        if (!message.arguments().isEmpty()) {
            connection.send(message.createErrorReply(QDBusError::InvalidArgs,
                                                     QStringLiteral("No arguments expected")));
            return true;
        }
        // The handler runs before the reply is sent, so a slow one keeps the caller in send()
        // blocked, up to its timeout. Its text is passed on only for status.
        const QString answer = handler_(*command);
        QDBusMessage reply = message.createReply();
        if (*command == InstanceCommand::status) {
            reply << answer;
        }
        connection.send(reply);
        return true;
    }

  private:
    Handler handler_;
};

BusInstanceChannel::BusInstanceChannel(QDBusConnection bus, QString serviceName, int timeoutMs)
    : bus_(std::move(bus)),
      service_(serviceName.isEmpty() ? QString::fromLatin1(kApplicationId)
                                     : std::move(serviceName)),
      timeoutMs_(timeoutMs) {}

BusInstanceChannel::~BusInstanceChannel() {
    // The object is unregistered while object_ still exists, because the connection does not own
    // it. A channel that only sends has neither member set and releases nothing.
    if (object_) {
        bus_.unregisterObject(QString::fromLatin1(kObjectPath));
    }
    if (owned_) {
        bus_.unregisterService(service_);
    }
}

InstanceChannel::Claim BusInstanceChannel::claim(Handler handler) {
    if (!bus_.isConnected() || bus_.interface() == nullptr) {
        return Claim::unavailable;
    }
    // The object exists before the name, so no call finds the name without it.
    object_ = std::make_unique<Object>(std::move(handler));
    if (!bus_.registerVirtualObject(QString::fromLatin1(kObjectPath), object_.get())) {
        object_.reset();
        return Claim::unavailable;
    }
    // Without queueing, a second instance is refused at once instead of inheriting the name later;
    // without replacement, a later one cannot take the name from its owner.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
        bus_.interface()->registerService(service_, QDBusConnectionInterface::DontQueueService,
                                          QDBusConnectionInterface::DontAllowReplacement);
    if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) {
        owned_ = true;
        return Claim::primary;
    }
    // Without the name the object must go as well. Only a clear refusal means another instance; a
    // failed bus call proves nothing about one and counts as unavailable.
    bus_.unregisterObject(QString::fromLatin1(kObjectPath));
    object_.reset();
    if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceNotRegistered) {
        return Claim::another;
    }
    return Claim::unavailable;
}

std::optional<QString> BusInstanceChannel::send(InstanceCommand command) {
    if (!bus_.isConnected()) {
        return std::nullopt;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(service_, QString::fromLatin1(kObjectPath),
                                       QString::fromLatin1(kInterface), commandName(command));
    // Never start anything: with no instance running the answer is simply "none".
    call.setAutoStartService(false);
    const QDBusMessage reply = bus_.call(call, QDBus::Block, timeoutMs_);
    // A missing service, a timeout and an error reply all end as nullopt. An empty string is
    // different: the call was answered, but there is no text to give.
    if (reply.type() != QDBusMessage::ReplyMessage) {
        return std::nullopt;
    }
    if (command == InstanceCommand::status) {
        return reply.arguments().isEmpty() ? QString() : reply.arguments().front().toString();
    }
    return QString();
}

}  // namespace vertavo
