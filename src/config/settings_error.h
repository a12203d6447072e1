/*
 * Error values for a refused settings import or a failed export, each with the message text shown
 * for it. SettingsError carries a detail string that two of its kinds put into that text.
 */
#pragma once

#include <QtCore/QString>

namespace mivolk {

// Why a settings import was refused; description() is the text the settings window shows.
struct SettingsError {
    enum class Kind { incompatibleVersion, importFailed, fileNotFound, invalidFormat };

    // A default-made error reports an invalid format.
    Kind kind = Kind::invalidFormat;
    QString detail; // the file's version (incompatibleVersion) or what went wrong (importFailed)

    // Compares both kind and detail, so two import failures with different details are unequal.
    bool operator==(const SettingsError &) const = default;

    QString description() const
    {
        switch (kind) {
        case Kind::incompatibleVersion:
            // Example: detail "3" gives "Settings file version 3 is not compatible with this
            // version of Mivolk".
            return QStringLiteral("Settings file version ") + detail +
                   QStringLiteral(" is not compatible with this version of Mivolk");
        case Kind::importFailed:
            return QStringLiteral("Failed to import settings: ") + detail;
        case Kind::fileNotFound:
            return QStringLiteral("Settings file not found");
        case Kind::invalidFormat:
            return QStringLiteral("Invalid settings file format");
        }
        return {};
    }
};

enum class SettingsExportError { documentsFolderUnavailable, writeFailed };

inline QString settingsExportErrorText(SettingsExportError error)
{
    switch (error) {
    case SettingsExportError::documentsFolderUnavailable:
        return QStringLiteral("The Documents folder could not be created");
    case SettingsExportError::writeFailed:
        return QStringLiteral("The settings file could not be written");
    }
    // Reached only for a value outside the enumerators.
    return {};
}

} // namespace mivolk
