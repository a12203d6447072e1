#pragma once

#include "config/tool_model.h"
#include "install/remote_item_payload.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <optional>

namespace mivolk {

enum class ClassificationConfidence { high, medium, low, ambiguous };

// Why a classification is less than certain.
struct ClassificationWarning {
    enum class Kind {
        providerSpecificHeuristic, // with a text
        ambiguousMarkdown,
        unknownCategory,
        tooManyFiles,
        oversizedContent,
        missingEntryFile,
        deprecatedFormat,
    };

    Kind kind = Kind::ambiguousMarkdown;
    QString text; // providerSpecificHeuristic only

    static ClassificationWarning providerSpecificHeuristic(const QString &text)
    {
        return {Kind::providerSpecificHeuristic, text};
    }
    static ClassificationWarning of(Kind kind) { return {kind, {}}; }

    bool operator==(const ClassificationWarning &) const = default;

    QString description() const;
};

struct ClassificationResult {
    std::optional<ToolCategory> category;
    QString installName;
    ClassificationConfidence confidence = ClassificationConfidence::ambiguous;
    QList<ClassificationWarning> warnings; // none or one

    bool operator==(const ClassificationResult &) const = default;

    bool isInstallable() const { return category && confidence != ClassificationConfidence::ambiguous; }
    static ClassificationResult ambiguous(const QString &installName, QList<ClassificationWarning> warnings)
    {
        return {std::nullopt, installName, ClassificationConfidence::ambiguous, std::move(warnings)};
    }
};

// Decides what kind of component a fetched file or folder holds, how sure that is, and its install name, from file
// names, the source address and (for one markdown file) its text. Pure: no disk, no network, no state, no failure.
struct RemoteLibraryItemClassifier {
    ClassificationResult classify(const RemoteItemPayload &payload, const std::optional<QString> &providerId = {},
                                  std::optional<ToolCategory> forcedCategory = {}) const;

    // Lower-case entry file and folder names per category; no name is listed twice.
    static const QHash<ToolCategory, QSet<QString>> &entryFilenames();
    static const QHash<ToolCategory, QSet<QString>> &categoryFolderNames();

    // The name an item from this address is installed under. Never lower-cased.
    static QString deriveInstallName(const QUrl &address, bool isFolder);

    static std::optional<ToolCategory> categoryFromURLPath(const QUrl &address);
    static std::optional<ToolCategory> categoryFromFilename(const QString &lowerName);
    static bool isMarkdownContent(const QByteArray &content);
    static bool hasSkillPatterns(const QString &text);

private:
    ClassificationResult classifyFile(const RemoteFilePayload &file) const;
    ClassificationResult classifyMarkdownContent(const QString &text, const QUrl &sourceURL) const;
    ClassificationResult classifyFolder(const RemoteFolderPayload &folder) const;
};

} // namespace mivolk
