#pragma once

#include "config/mivolk_settings.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <expected>
#include <optional>

namespace mivolk {

// A named shortcut to a folder, a file or a web page. The settings record is its one form: the settings file keeps
// quick links with exactly these fields.
using QuickLink = MivolkSettings::QuickLinkData;

// The resolved target of urlString: "file://" and "http..." texts parse as written; a path beginning with "/" or
// "~" becomes a file URL (a leading "~" is the home folder); anything else parses as written, else with "https://"
// before it. Nothing when neither parses.
std::optional<QUrl> quickLinkUrl(const QuickLink &link);

// The ten built-in links: nine folders (system defaults) and a web link with a new id per process.
const QList<QuickLink> &defaultQuickLinks();

// Why a quick link's target is not opened.
enum class QuickLinkTargetError {
    invalidUrl,        // the text does not resolve to an address
    tooLong,           // the text is longer than kMaxQuickLinkTargetLength
    unsupportedScheme, // only web pages (http, https) and local files and folders (file) are opened
    missingFile,       // a file address whose file or folder does not exist
};

inline constexpr qsizetype kMaxQuickLinkTargetLength = 4096;

// "the address is not valid", ... for log lines.
QString quickLinkTargetErrorText(QuickLinkTargetError error);

// The address to hand to the desktop's opener: resolved, and safe to open.
std::expected<QUrl, QuickLinkTargetError> openableQuickLinkUrl(const QuickLink &link);

} // namespace mivolk
