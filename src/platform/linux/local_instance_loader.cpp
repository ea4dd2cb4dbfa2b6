/*
 * Puts off loading the local socket channel until claim() or send() is first called. Both go
 * through channel(), which loads the module, lets it make the real channel and keeps that in
 * channel_; the calls are then forwarded to it.
 */
#include "platform/linux/local_instance_loader.h"

#include <utility>

#include "platform/linux/installed_paths.h"
#include "platform/linux/local_instance_module.h"
#include "platform/linux/module_entry.h"

namespace vertavo {

OnDemandLocalChannel::OnDemandLocalChannel(std::filesystem::path module, QString socketPath,
                                           int timeoutMs)
    : module_(std::move(module)), socketPath_(std::move(socketPath)), timeoutMs_(timeoutMs) {}

OnDemandLocalChannel::~OnDemandLocalChannel() = default;

std::filesystem::path OnDemandLocalChannel::defaultModule() {
    const std::filesystem::path modules = installedModuleDirectory();
    // An empty path stays empty, so channel() can tell an unknown program folder from a module
    // that fails to load.
    return modules.empty() ? modules : modules / kLocalInstanceModuleName;
}

InstanceChannel* OnDemandLocalChannel::channel() {
    if (tried_) {
        return channel_.get();
    }
    // Set before the attempt, so a failure is final too: later calls return null at once and
    // error_ keeps the first reason.
    tried_ = true;
    const std::filesystem::path module = module_.empty() ? defaultModule() : module_;
    if (module.empty()) {
        error_ = "the local socket link cannot be found: the program's folder is unknown";
        return nullptr;
    }
    // Never closed (see moduleEntry): the channel's server lives as long as the program.
    void* entry =
        moduleEntry(module, "the local socket link", kMakeLocalInstanceChannelSymbol, error_);
    if (entry == nullptr) {
        return nullptr;
    }
    const auto make = reinterpret_cast<MakeLocalInstanceChannel>(
        entry);  // NOLINT(cppcoreguidelines-pro-type-reinterpret-cast)
    // The module fills channel_ through the reference, and this object owns the result.
    make(socketPath_, timeoutMs_, channel_);
    return channel_.get();
}

InstanceChannel::Claim OnDemandLocalChannel::claim(Handler handler) {
    InstanceChannel* local = channel();
    return local != nullptr ? local->claim(std::move(handler)) : Claim::unavailable;
}

std::optional<QString> OnDemandLocalChannel::send(InstanceCommand command) {
    InstanceChannel* local = channel();
    return local != nullptr ? local->send(command) : std::nullopt;
}

}  // namespace vertavo
