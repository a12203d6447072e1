/*
 * Turns the text a quick link stores into a URL, decides whether that URL may be opened, and
 * supplies the built-in links. quickLinkUrl resolves the text by its prefix. openableQuickLinkUrl
 * caps the text's length, resolves it, then accepts only web addresses with a host and local paths
 * that exist now. The defaults are built once and kept in a function-local static.
 */
#include "system/quick_link.h"

#include "base/stored_text.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

namespace mivolk {

namespace {

// Only a bare "~" or a "~/" prefix expands: "~/Music" becomes the home path followed by "/Music",
// while "~user/x" is returned unchanged.
QString expandTilde(const QString &path)
{
    if (path == QLatin1String("~")) {
        return QDir::homePath();
    }
    if (path.startsWith(QLatin1String("~/"))) {
        return QDir::homePath() + path.mid(1);
    }
    return path;
}

std::optional<QUrl> parsed(const QString &text)
{
    // Strict mode refuses text that lax parsing would repair, and a valid but empty URL also
    // counts as no URL.
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && !url.isEmpty() ? std::optional(url) : std::nullopt;
}

QuickLink folderLink(const char *id, const char *name, QString urlString, const char *icon, QStringList keywords)
{
    return QuickLink{QString::fromLatin1(id),
                     QString::fromLatin1(name),
                     std::move(urlString),
                     QString::fromLatin1(icon),
                     std::move(keywords),
                     std::nullopt,
                     0,
                     0,
                     true};
}

QList<QuickLink> makeDefaults()
{
    // The home entry stores an absolute path, while the others store "~/..." forms that
    // quickLinkUrl expands only when a link is resolved.
    return {
        folderLink("home", "Home", QDir::homePath(), "house", {QStringLiteral("home"), QStringLiteral("user")}),
        folderLink("desktop", "Desktop", QStringLiteral("~/Desktop"), "menubar.dock.rectangle",
                   {QStringLiteral("desktop")}),
        folderLink("documents", "Documents", QStringLiteral("~/Documents"), "doc.text",
                   {QStringLiteral("documents"), QStringLiteral("docs")}),
        folderLink("downloads", "Downloads", QStringLiteral("~/Downloads"), "arrow.down.circle",
                   {QStringLiteral("downloads")}),
        folderLink("pictures", "Pictures", QStringLiteral("~/Pictures"), "photo",
                   {QStringLiteral("pictures"), QStringLiteral("photos"), QStringLiteral("images")}),
        folderLink("movies", "Movies", QStringLiteral("~/Movies"), "film",
                   {QStringLiteral("movies"), QStringLiteral("videos")}),
        folderLink("music", "Music", QStringLiteral("~/Music"), "music.note",
                   {QStringLiteral("music"), QStringLiteral("audio")}),
        folderLink("applications", "Applications", QStringLiteral("/Applications"), "app.badge",
                   {QStringLiteral("applications"), QStringLiteral("apps")}),
        folderLink("library", "Library", QStringLiteral("~/Library"), "building.columns",
                   {QStringLiteral("library"), QStringLiteral("system")}),
        QuickLink{newUuidText(),
                  QStringLiteral("GitHub"),
                  QStringLiteral("https://github.com"),
                  QStringLiteral("chevron.left.forwardslash.chevron.right"),
                  {QStringLiteral("code"), QStringLiteral("git"), QStringLiteral("repository")},
                  std::nullopt,
                  0,
                  0,
                  false},
    };
}

} // namespace

std::optional<QUrl> quickLinkUrl(const QuickLink &link)
{
    const QString &text = link.urlString;
    // These prefix checks are case-sensitive; text such as a scheme in capitals reaches the plain
    // parse at the third step instead.
    if (text.startsWith(QLatin1String("file://")) || text.startsWith(QLatin1String("http"))) {
        return parsed(text);
    }
    if (text.startsWith(QLatin1Char('/')) || text.startsWith(QLatin1Char('~'))) {
        // fromLocalFile involves no parse step, so any path starting with "/" or "~" yields a URL;
        // whether it exists is checked by openableQuickLinkUrl.
        return QUrl::fromLocalFile(expandTilde(text));
    }
    if (auto url = parsed(text)) {
        return url;
    }
    return parsed(QStringLiteral("https://") + text);
}

const QList<QuickLink> &defaultQuickLinks()
{
    // Built on the first call and then shared, so the web link's new id stays the same for the
    // rest of the process.
    static const QList<QuickLink> defaults = makeDefaults();
    return defaults;
}

QString quickLinkTargetErrorText(QuickLinkTargetError error)
{
    switch (error) {
    case QuickLinkTargetError::invalidUrl:
        return QStringLiteral("the address is not valid");
    case QuickLinkTargetError::tooLong:
        return QStringLiteral("the address is longer than %1 characters").arg(kMaxQuickLinkTargetLength);
    case QuickLinkTargetError::unsupportedScheme:
        return QStringLiteral("only http, https and file addresses are opened");
    case QuickLinkTargetError::missingFile:
        return QStringLiteral("the file or folder does not exist");
    }
    return {};
}

std::expected<QUrl, QuickLinkTargetError> openableQuickLinkUrl(const QuickLink &link)
{
    // The cap applies to the stored text before resolution, so an overlong entry is reported as
    // tooLong even if it would also be invalid.
    if (link.urlString.size() > kMaxQuickLinkTargetLength) {
        return std::unexpected(QuickLinkTargetError::tooLong);
    }
    const std::optional<QUrl> url = quickLinkUrl(link);
    if (!url) {
        return std::unexpected(QuickLinkTargetError::invalidUrl);
    }
    // Lowercasing makes "HTTPS" and "https" compare equal in the checks below.
    const QString scheme = url->scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        if (url->host().isEmpty()) {
            return std::unexpected(QuickLinkTargetError::invalidUrl);
        }
        return *url;
    }
    if (scheme == QLatin1String("file")) {
        // A file URL must have no host and must name something that exists at call time, so the
        // same link can pass now and fail later.
        if (!url->host().isEmpty() || !QFileInfo::exists(url->toLocalFile())) {
            return std::unexpected(QuickLinkTargetError::missingFile);
        }
        return *url;
    }
    // Every other scheme, an empty one included, is refused.
    return std::unexpected(QuickLinkTargetError::unsupportedScheme);
}

} // namespace mivolk
