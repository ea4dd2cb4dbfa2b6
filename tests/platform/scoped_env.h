#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace vertavo::testing {

// Sets (or, with `unset`, removes) an environment variable and restores it when the scope ends.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const QByteArray& value, bool unset = false)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
        if (unset) {
            qunsetenv(name);
        } else {
            qputenv(name, value);
        }
    }
    ~ScopedEnv() {
        if (had_) {
            qputenv(name_, old_);
        } else {
            qunsetenv(name_);
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    const char* name_;
    bool had_;
    QByteArray old_;
};

}  // namespace vertavo::testing
