#pragma once
#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <optional>

#include "program/CommandLine.h"

namespace tallomir {

class TfrmPrincipal;

/// The running program on the session bus: the name io.github.tallomir.tallomir, and on
/// /io/github/tallomir/tallomir the desktop's org.freedesktop.Application (Activate,
/// ActivateAction, Open) and the program's own io.github.tallomir.tallomir.Countdown (Start,
/// Stop, State). Every call is carried out from the event loop, on the window, as its user
/// would; the answer goes back once it is done.
class AppService : public QDBusVirtualObject {
    Q_OBJECT
  public:
    enum class Claim { Owner, Taken, NoBus };
    /// How long the bus may take to answer the request for the name.
    static constexpr int ClaimTimeoutMs = 3000;

    /// bus: the session bus when none is given.
    explicit AppService(std::optional<QDBusConnection> bus = std::nullopt);
    ~AppService() override;

    /// Puts up the object, then asks for the name without queueing for it, so that whoever sees
    /// the name owned finds the object there. Taken: another program has it (the object is taken
    /// down again); NoBus: no session bus, or one that did not answer in time.
    Claim ClaimName();

    /// The window the calls act on; until it is set they are refused.
    void SetWindow(TfrmPrincipal* form) { form_ = form; }

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

  private:
    void Carry(const QDBusMessage& message, const CommandOptions& options, bool show);

    std::optional<QDBusConnection> bus_;
    bool registered_ = false;
    TfrmPrincipal* form_ = nullptr;
};

/// The options of a desktop action (ActivateAction, and the desktop file's actions): nothing
/// for an action the program does not have.
std::optional<CommandOptions> DesktopActionOptions(const QString& name);

} // namespace tallomir
