#pragma once

#include "platform/login_item.h"

namespace mivolk {

// Launch at login through an XDG autostart entry, "<XDG config home>/autostart/com.ostrane.mivolk.desktop", whose
// Exec is the running binary's absolute path. It counts as on while the entry is there and carries neither
// Hidden=true nor X-GNOME-Autostart-enabled=false; switching off removes it.
class XdgAutostartLoginItem final : public LoginItem {
public:
    static QString entryFileName() { return QStringLiteral("com.ostrane.mivolk.desktop"); }
    // "$XDG_CONFIG_HOME/autostart", "~/.config/autostart" when unset.
    static QString standardAutostartFolder();

    // executablePath: the binary the entry starts (absolute).
    XdgAutostartLoginItem(QString autostartFolder, QString executablePath);

    QString entryPath() const;
    bool isEnabled() const override;
    std::expected<void, QString> setEnabled(bool enabled) override;

    // The entry's text for a binary; none when the path cannot be written into an Exec line (not absolute, or
    // holding a line break or another control character).
    static std::optional<QByteArray> entryContents(const QString &executablePath);

private:
    QString m_folder;
    QString m_executablePath;
};

} // namespace mivolk
