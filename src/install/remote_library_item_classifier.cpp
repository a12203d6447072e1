/*
 * Decides a fetched item's category, confidence and install name by trying evidence from strongest
 * to weakest and returning at the first rule that answers. A forced category wins outright. A
 * single file is judged by its exact entry name, then by the category folders in its address, then
 * by name prefixes and suffixes. Last, if it looks like markdown and decodes as strict UTF-8, it
 * is judged by its text. A folder is judged by entry files anywhere inside it, then by its address
 * and its own name, and finally by how its files spread over subfolders. The lookup tables are
 * built once on first use and shared by all calls.
 */
#include "install/remote_library_item_classifier.h"

#include "install/install_url_analyzer.h"
#include "projects/component_entry_files.h"
#include "projects/frontmatter_parser.h"

#include <QtCore/QStringDecoder>

namespace mivolk {

namespace {

using Warning = ClassificationWarning;

// Entry names whose install name is taken from the folder that holds the file.
const QSet<QString> &genericEntryNames()
{
    // Built once from the shared entry file list, keeping only names flagged takesFolderName; for
    // those, deriveInstallName uses the parent folder's name instead.
    static const QSet<QString> names = [] {
        QSet<QString> generic;
        for (const ComponentEntryFileName &entry : componentEntryFileNames()) {
            if (entry.takesFolderName) {
                generic.insert(QString::fromLatin1(entry.name));
            }
        }
        return generic;
    }();
    return names;
}

const QSet<QString> &nameExtensions()
{
    static const QSet<QString> extensions = {QStringLiteral(".md"), QStringLiteral(".json"), QStringLiteral(".toml"),
                                             QStringLiteral(".mdc")};
    return extensions;
}

// Categories are tried in kAllToolCategories order, so a name listed under two categories would go
// to the earlier one.
std::optional<ToolCategory> categoryWithName(const QHash<ToolCategory, QSet<QString>> &table, const QString &name)
{
    for (ToolCategory category : kAllToolCategories) {
        if (table.value(category).contains(name)) {
            return category;
        }
    }
    return std::nullopt;
}

bool hasEntryFile(const QSet<QString> &names, const QList<RemoteFilePayload> &files)
{
    for (const RemoteFilePayload &file : files) {
        // Only the last path piece is compared, lower-cased, so an entry file at any depth of the
        // folder matches.
        if (names.contains(lastPathComponent(file.relativePath).toLower())) {
            return true;
        }
    }
    return false;
}

bool pathIsCategoryFolder(const QUrl &address)
{
    const QString path = decodedPath(address).toLower();
    // Matches a whole path piece: "/x/skills/y" and "/x/skills" match, "/x/myskills" does not.
    // Only the plural folder names are listed here.
    for (const char *folder : {"/skills", "/agents", "/commands", "/workflows", "/rules"}) {
        const QLatin1String name(folder);
        if (path.contains(name + QLatin1Char('/')) || path.endsWith(name)) {
            return true;
        }
    }
    return false;
}

bool isCategoryFolderName(const QString &name, std::optional<ToolCategory> category)
{
    // Compares against the category's own text in any letter case. With no category nothing
    // matches, so every child folder is counted.
    return category && name.toLower() == toString(*category).toLower();
}

std::optional<QString> strictUtf8(const QByteArray &bytes)
{
    // Stateless decoding checked with hasError turns any malformed byte into a failure rather than
    // a replacement character, so the content rules only ever see fully decoded text.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return text;
}

} // namespace

QString ClassificationWarning::description() const
{
    switch (kind) {
    case Kind::providerSpecificHeuristic:
        return QStringLiteral("Provider-specific: ") + text;
    case Kind::ambiguousMarkdown:
        return QStringLiteral("Markdown file has no clear category indicators");
    case Kind::unknownCategory:
        return QStringLiteral("Could not determine component category");
    case Kind::tooManyFiles:
        return QStringLiteral("Folder contains too many files to classify reliably");
    case Kind::oversizedContent:
        return QStringLiteral("Content size exceeds reliable classification limits");
    case Kind::missingEntryFile:
        return QStringLiteral("Required entry file not found in folder");
    case Kind::deprecatedFormat:
        return QStringLiteral("Using deprecated format - consider updating");
    }
    return {};
}

const QHash<ToolCategory, QSet<QString>> &RemoteLibraryItemClassifier::entryFilenames()
{
    static const QHash<ToolCategory, QSet<QString>> table = [] {
        QHash<ToolCategory, QSet<QString>> names;
        for (const ComponentEntryFileName &entry : componentEntryFileNames()) {
            names[entry.category].insert(QString::fromLatin1(entry.name));
        }
        return names;
    }();
    return table;
}

const QHash<ToolCategory, QSet<QString>> &RemoteLibraryItemClassifier::categoryFolderNames()
{
    static const QHash<ToolCategory, QSet<QString>> table = {
        {ToolCategory::skill, {QStringLiteral("skill"), QStringLiteral("skills")}},
        {ToolCategory::agent, {QStringLiteral("agent"), QStringLiteral("agents")}},
        {ToolCategory::command, {QStringLiteral("command"), QStringLiteral("commands")}},
        {ToolCategory::workflow, {QStringLiteral("workflow"), QStringLiteral("workflows")}},
        {ToolCategory::rule, {QStringLiteral("rule"), QStringLiteral("rules")}},
    };
    return table;
}

ClassificationResult RemoteLibraryItemClassifier::classify(const RemoteItemPayload &payload,
                                                           const std::optional<QString> &providerId,
                                                           std::optional<ToolCategory> forcedCategory) const
{
    Q_UNUSED(providerId) // part of the stage's interface; no rule reads it
    if (forcedCategory) {
        return {forcedCategory,
                deriveInstallName(sourceURL(payload), isFolder(payload)),
                ClassificationConfidence::high,
                {}};
    }
    if (const auto *file = std::get_if<RemoteFilePayload>(&payload)) {
        return classifyFile(*file);
    }
    return classifyFolder(std::get<RemoteFolderPayload>(payload));
}

ClassificationResult RemoteLibraryItemClassifier::classifyFile(const RemoteFilePayload &file) const
{
    // Lower-cased so entry names match in any letter case; the install name below comes from the
    // address, which keeps its case.
    const QString name = lastPathComponent(file.relativePath.toLower()).toLower();
    const QString installName = deriveInstallName(file.sourceURL, false);
    if (const auto category = categoryWithName(entryFilenames(), name)) {
        return {category, installName, ClassificationConfidence::high, {}};
    }
    // The address is tried before the file name, so a file under /agents/ named skill-x.md is an
    // agent.
    if (const auto category = categoryFromURLPath(file.sourceURL)) {
        return {category,
                installName,
                ClassificationConfidence::medium,
                {Warning::providerSpecificHeuristic(QStringLiteral("derived from URL path"))}};
    }
    if (const auto category = categoryFromFilename(name)) {
        return {category,
                installName,
                ClassificationConfidence::medium,
                {Warning::providerSpecificHeuristic(QStringLiteral("derived from filename pattern"))}};
    }
    // Text rules run only for content that looks like markdown and decodes fully as UTF-8;
    // anything else is ambiguous with no category.
    const std::optional<QString> text = isMarkdownContent(file.content) ? strictUtf8(file.content) : std::nullopt;
    if (!text) {
        return ClassificationResult::ambiguous(installName, {Warning::of(Warning::Kind::ambiguousMarkdown)});
    }
    return classifyMarkdownContent(*text, file.sourceURL);
}

ClassificationResult RemoteLibraryItemClassifier::classifyMarkdownContent(const QString &text,
                                                                          const QUrl &sourceURL) const
{
    const QString installName = deriveInstallName(sourceURL, false);
    const std::optional<FrontmatterMetadata> frontmatter = FrontmatterParser::parse(text);
    // A non-empty frontmatter name yields no category at low confidence, so isInstallable is false
    // for such a file.
    if (frontmatter && frontmatter->name && !frontmatter->name->isEmpty()) {
        return {
            std::nullopt, installName, ClassificationConfidence::low, {Warning::of(Warning::Kind::ambiguousMarkdown)}};
    }
    // The loose skill patterns apply only when the frontmatter gives no name, and a match is at
    // most low confidence.
    if (hasSkillPatterns(text)) {
        return {ToolCategory::skill,
                installName,
                ClassificationConfidence::low,
                {Warning::providerSpecificHeuristic(QStringLiteral("derived from content patterns"))}};
    }
    return ClassificationResult::ambiguous(installName, {Warning::of(Warning::Kind::ambiguousMarkdown)});
}

ClassificationResult RemoteLibraryItemClassifier::classifyFolder(const RemoteFolderPayload &folder) const
{
    const QUrl &source = folder.sourceURL;
    const QString installName = deriveInstallName(source, true);
    // An entry file anywhere in the folder decides at high confidence. If a folder holds entry
    // files of two categories, the one earlier in kAllToolCategories wins.
    for (ToolCategory category : kAllToolCategories) {
        if (hasEntryFile(entryFilenames().value(category), folder.files)) {
            return {category, installName, ClassificationConfidence::high, {}};
        }
    }
    const std::optional<ToolCategory> fromPath = categoryFromURLPath(source);
    // A skill found in the address does not decide here. Skill folders go on to the collection
    // test below, which can count how many skills the folder holds.
    if (fromPath && *fromPath != ToolCategory::skill) {
        return {fromPath,
                installName,
                ClassificationConfidence::medium,
                {Warning::providerSpecificHeuristic(QStringLiteral("derived from folder URL path"))}};
    }
    const std::optional<ToolCategory> fromName =
        categoryWithName(categoryFolderNames(), lastPathComponent(decodedPath(source)).toLower());
    if (fromName && *fromName != ToolCategory::skill) {
        return {fromName,
                installName,
                ClassificationConfidence::medium,
                {Warning::providerSpecificHeuristic(QStringLiteral("derived from folder name"))}};
    }
    // Without a plural category folder in the address none of the rules below apply, so the folder
    // stays ambiguous.
    if (!pathIsCategoryFolder(source)) {
        return ClassificationResult::ambiguous(installName, {Warning::of(Warning::Kind::ambiguousMarkdown)});
    }
    // A folder of several components side by side, or one component. One whose top level holds its own entry file
    // (a markdown file named after the folder) is one component however its subfolders group.
    const ToolCategory category = fromPath.value_or(ToolCategory::skill);
    // Reaching here, pathIsCategoryFolder has matched a whole piece that categoryFromURLPath also
    // knows, so fromPath is set and, having passed the test at 541, is skill. children counts the
    // first-level subfolders that hold files, except one named after the category itself. Example:
    // .../skills with pdf/ and docx/ below gives children 2, a two-skill collection. A top-level
    // entry file keeps children at 0.
    qsizetype children = 0;
    if (!CollectionFileGrouper::hasTopLevelEntryFile(folder.files, installName)) {
        for (const QString &name : CollectionFileGrouper::parentDirectories(folder.files)) {
            children += isCategoryFolderName(name, fromPath) ? 0 : 1;
        }
    }
    // The count goes into the warning text, e.g. "detected 3 skills in collection".
    if (children >= 2) {
        return {category,
                installName,
                ClassificationConfidence::medium,
                {Warning::providerSpecificHeuristic(QStringLiteral("detected ") + QString::number(children) +
                                                    QStringLiteral(" skills in collection"))}};
    }
    // A single child subfolder is a weaker sign than several, hence low confidence.
    if (children == 1) {
        return {category,
                installName,
                ClassificationConfidence::low,
                {Warning::providerSpecificHeuristic(QStringLiteral("single child component"))}};
    }
    // With no counted child subfolders the folder itself is taken as one component.
    return {category, installName, ClassificationConfidence::medium, {}};
}

QString RemoteLibraryItemClassifier::deriveInstallName(const QUrl &address, bool isFolder)
{
    QString path = decodedPath(address);
    // Trailing slashes are dropped first, so a folder address ending in "/" still yields its last
    // name.
    while (path.endsWith(QLatin1Char('/'))) {
        path.chop(1);
    }
    const QStringList parts = CollectionFileGrouper::pathParts(path);
    // With no slash in the path, lastIndexOf gives -1 and mid(0) keeps the whole path.
    const QString last = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    if (isFolder) {
        return last;
    }
    // For a generic entry file the folder above names the item: /repo/pdf/NAME gives "pdf". It
    // needs two pieces; a lone generic name falls through to extension stripping.
    if (genericEntryNames().contains(last.toLower()) && parts.size() >= 2) {
        return parts.at(parts.size() - 2);
    }
    const qsizetype dot = last.lastIndexOf(QLatin1Char('.'));
    // Only the extension after the last dot is tested, and only the four listed ones are removed:
    // "review.md" gives "review", "a.b.json" gives "a.b", and "notes.txt" stays as it is.
    if (dot >= 0 && nameExtensions().contains(last.mid(dot).toLower())) {
        return last.left(dot);
    }
    return last;
}

std::optional<ToolCategory> RemoteLibraryItemClassifier::categoryFromURLPath(const QUrl &address)
{
    // Pieces are tested from the start of the path, so the first category folder wins:
    // /agents/x/skills/y gives agent.
    for (const QString &piece : CollectionFileGrouper::pathParts(decodedPath(address).toLower())) {
        if (const auto category = categoryWithName(categoryFolderNames(), piece)) {
            return category;
        }
    }
    return std::nullopt;
}

std::optional<ToolCategory> RemoteLibraryItemClassifier::categoryFromFilename(const QString &name)
{
    static const std::pair<const char *, ToolCategory> prefixes[] = {{"skill", ToolCategory::skill},
                                                                     {"agent", ToolCategory::agent},
                                                                     {"command", ToolCategory::command},
                                                                     {"workflow", ToolCategory::workflow},
                                                                     {"rule", ToolCategory::rule}};
    static const std::pair<const char *, ToolCategory> suffixes[] = {
        {"-skill.md", ToolCategory::skill},       {"-agent.json", ToolCategory::agent},
        {"-agent.toml", ToolCategory::agent},     {"-command.md", ToolCategory::command},
        {"-workflow.md", ToolCategory::workflow}, {"-rule.md", ToolCategory::rule}};
    // Prefixes are tried before suffixes, so "agent-skill.md" gives agent. A prefix needs no
    // separator, so "rules.md" also gives rule.
    for (const auto &[prefix, category] : prefixes) {
        if (name.startsWith(QLatin1String(prefix))) {
            return category;
        }
    }
    for (const auto &[suffix, category] : suffixes) {
        if (name.endsWith(QLatin1String(suffix))) {
            return category;
        }
    }
    return std::nullopt;
}

bool RemoteLibraryItemClassifier::isMarkdownContent(const QByteArray &content)
{
    // Empty content is never markdown.
    if (content.isEmpty()) {
        return false;
    }
    // Only the first 1000 bytes are examined. A head that fails strict decoding becomes empty,
    // which gives false. A "#" or "---" anywhere in the head is enough to give true.
    const QString head = strictUtf8(content.left(1000)).value_or(QString());
    return head.contains(QLatin1Char('#')) || head.contains(QLatin1String("---"));
}

bool RemoteLibraryItemClassifier::hasSkillPatterns(const QString &text)
{
    const QString lower = text.toLower();
    // Patterns are matched as substrings of the lower-cased text, so "## Skills" and "Usage:" both
    // count.
    for (const char *pattern : {"# skill", "## skill", "skill:", "invocation:", "usage:"}) {
        if (lower.contains(QLatin1String(pattern))) {
            return true;
        }
    }
    return false;
}

} // namespace mivolk
