#pragma once

#include <QLockFile>
#include <QString>
#include <memory>

#include "app/instance_channel.h"

class QLocalServer;

namespace vertavo {

// The single-instance link without a session bus: a local socket in the user's runtime folder
// ($XDG_RUNTIME_DIR, private to the user). A client writes one command name and a newline; the
// instance answers "ok", a newline and the answer text, or "error", then closes.
//
// Becoming the instance first tries to reach a running one, then takes a lock file beside the
// socket for the check-then-listen (listening replaces a live server's socket without a word,
// so two starting processes must not both get there). The lock is held while the instance runs;
// a socket left behind by a killed instance refuses connections and is replaced.
//
// Nothing of another user is trusted: a runtime folder that is not ours or that others can
// write to makes the channel unavailable, both ends check that the other runs as this user
// (SO_PEERCRED), and only a socket of ours is ever removed from the path.
class LocalInstanceChannel final : public InstanceChannel {
  public:
    // `socketPath` empty: defaultSocketPath().
    explicit LocalInstanceChannel(QString socketPath = {}, int timeoutMs = 2000);
    ~LocalInstanceChannel() override;
    LocalInstanceChannel(const LocalInstanceChannel&) = delete;
    LocalInstanceChannel& operator=(const LocalInstanceChannel&) = delete;

    Claim claim(Handler handler) override;
    [[nodiscard]] std::optional<QString> send(InstanceCommand command) override;

    // $XDG_RUNTIME_DIR/org.vertavo.Vertavo.socket; empty when the variable names no folder.
    [[nodiscard]] static QString defaultSocketPath();

    // The folder is ours, and no one else may create or remove names in it.
    [[nodiscard]] static bool folderIsPrivate(const QString& folder);

  private:
    [[nodiscard]] bool usable() const;
    void serve();

    QString path_;
    int timeoutMs_;
    Handler handler_;
    std::unique_ptr<QLockFile> lock_;
    std::unique_ptr<QLocalServer> server_;
};

}  // namespace vertavo
