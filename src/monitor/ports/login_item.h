#pragma once

#include <optional>
#include <string>

namespace vertavo {

enum class LoginItemStatus {
    notRegistered,     // the program does not open at login
    enabled,           // the program opens at login
    requiresApproval,  // registered, but the user must still allow it in the system settings
};

// Opening the program at login. Calls run on the main thread and return at once.
class LoginItem {
  public:
    virtual ~LoginItem() = default;

    [[nodiscard]] virtual LoginItemStatus status() const = 0;
    // Registers the program to open at login. Returns an error text on failure, nothing on
    // success (after which status() tells whether approval is still needed).
    [[nodiscard]] virtual std::optional<std::string> registerItem() = 0;
    // Stops opening the program at login. Returns an error text on failure.
    [[nodiscard]] virtual std::optional<std::string> unregisterItem() = 0;
};

}  // namespace vertavo
