#include "platform/linux/local_instance_module.h"

#include "platform/linux/local_instance_channel.h"

extern "C" __attribute__((visibility("default"))) void vertavo_make_local_instance_channel(
    const QString& socketPath, int timeoutMs, std::unique_ptr<vertavo::InstanceChannel>& made) {
    made = std::make_unique<vertavo::LocalInstanceChannel>(socketPath, timeoutMs);
}

// The loader keeps the declared type in step with the definition.
[[maybe_unused]] static constexpr vertavo::MakeLocalInstanceChannel kDefinedAsDeclared =
    &vertavo_make_local_instance_channel;
