#pragma once

#include "config/tool_model.h"

#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <expected>
#include <optional>

namespace mivolk {

// A parsed "install <provider> [category] <https-url>" command.
struct InstallCommand {
    QString providerId; // canonical: "claude", "antigravity", "codex", "cursor" or "opencode"
    std::optional<ToolCategory> explicitCategory;
    QUrl url; // scheme "https"

    bool operator==(const InstallCommand &) const = default;
};

// What is missing or wrong in a text that starts with the word "install".
struct InstallCommandError {
    enum class Kind { unknownProvider, invalidURL, missingProvider, missingURL };

    Kind kind = Kind::missingProvider;
    QString payload; // unknownProvider: the provider word as typed; invalidURL: the address text; otherwise empty

    static InstallCommandError unknownProvider(const QString &word) { return {Kind::unknownProvider, word}; }
    static InstallCommandError invalidURL(const QString &text) { return {Kind::invalidURL, text}; }
    static InstallCommandError missingProvider() { return {Kind::missingProvider, {}}; }
    static InstallCommandError missingURL() { return {Kind::missingURL, {}}; }

    QString errorDescription() const;

    bool operator==(const InstallCommandError &) const = default;
};

using InstallCommandParseResult = std::expected<InstallCommand, InstallCommandError>;

struct InstallCommandParser {
    // Absent when the text is not an install command at all (its first word is not "install" in any letter case).
    // Pure; callable from any thread.
    static std::optional<InstallCommandParseResult> parse(const QString &text);

    // Lower-case alias -> canonical provider id; built once.
    static const QHash<QString, QString> &aliasToProviderId();
};

} // namespace mivolk
