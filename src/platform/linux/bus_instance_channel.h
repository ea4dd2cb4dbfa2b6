#pragma once

#include <QDBusConnection>
#include <QString>
#include <memory>

#include "app/instance_channel.h"

namespace vertavo {

// The single-instance link on the session bus. The running instance owns the bus name (the
// application id) and serves one object whose methods are the commands:
//   name org.vertavo.Vertavo, object /org/vertavo/Vertavo, interface org.vertavo.Vertavo.Control,
//   methods Reopen, Status (returns the JSON text), Start, Stop, TogglePause, Resume, Calibrate,
//   ShowSettings, ShowWelcome, Quit; no arguments, no properties, no signals.
// The session bus only admits the user's own processes, so no other user can call it.
class BusInstanceChannel final : public InstanceChannel {
  public:
    static constexpr const char* kObjectPath = "/org/vertavo/Vertavo";
    static constexpr const char* kInterface = "org.vertavo.Vertavo.Control";

    explicit BusInstanceChannel(QDBusConnection bus = QDBusConnection::sessionBus(),
                                QString serviceName = {}, int timeoutMs = 2000);
    ~BusInstanceChannel() override;
    BusInstanceChannel(const BusInstanceChannel&) = delete;
    BusInstanceChannel& operator=(const BusInstanceChannel&) = delete;

    Claim claim(Handler handler) override;
    [[nodiscard]] std::optional<QString> send(InstanceCommand command) override;

  private:
    class Object;

    QDBusConnection bus_;
    QString service_;
    int timeoutMs_;
    std::unique_ptr<Object> object_;
    bool owned_ = false;
};

}  // namespace vertavo
