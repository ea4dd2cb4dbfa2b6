#pragma once

#include <QString>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/instance_channel.h"

namespace vertavo {

// The local socket channel, loaded from its module (local_instance_module.h) the first time it
// is used. With a session bus, the usual case, it is never used, and the program never maps Qt's
// network library. A module that is missing or cannot be loaded makes the channel unavailable,
// with the reason in loadError().
class OnDemandLocalChannel final : public InstanceChannel {
  public:
    // `module` empty: defaultModule(). `socketPath` empty: the channel's default path.
    explicit OnDemandLocalChannel(std::filesystem::path module = {}, QString socketPath = {},
                                  int timeoutMs = 2000);
    ~OnDemandLocalChannel() override;
    OnDemandLocalChannel(const OnDemandLocalChannel&) = delete;
    OnDemandLocalChannel& operator=(const OnDemandLocalChannel&) = delete;

    Claim claim(Handler handler) override;
    [[nodiscard]] std::optional<QString> send(InstanceCommand command) override;

    // Why the module could not be used; empty while it loaded or was not needed yet.
    [[nodiscard]] const std::string& loadError() const { return error_; }

    // <program dir>/../lib/vertavo/modules/local-instance.so; empty when the program's folder
    // cannot be read.
    [[nodiscard]] static std::filesystem::path defaultModule();

  private:
    InstanceChannel* channel();

    std::filesystem::path module_;
    QString socketPath_;
    int timeoutMs_;
    bool tried_ = false;
    std::unique_ptr<InstanceChannel> channel_;
    std::string error_;
};

}  // namespace vertavo
