#pragma once

#include "config/tool_model.h"

#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <array>
#include <optional>

namespace mivolk {

// What a provider added by the user starts with: the template picks the categories, the provider's name the
// folder ("~/.<name lower-cased, spaces removed>/<category>s").
enum class ProviderTemplate { claudeCode, cursor, codex, openCode, empty };

inline constexpr std::array<ProviderTemplate, 5> kAllProviderTemplates = {
    ProviderTemplate::claudeCode, ProviderTemplate::cursor, ProviderTemplate::codex, ProviderTemplate::openCode,
    ProviderTemplate::empty};

QString toString(ProviderTemplate providerTemplate); // the label: "Claude Code", "Cursor", ... "Empty"
std::optional<ProviderTemplate> providerTemplateFromString(const QString &label); // exact, case-sensitive

QList<ToolCategory> templateCategories(ProviderTemplate providerTemplate);

// One folder per category of the template, under homeDirectory.
QMap<ToolCategory, QStringList> templateCategoryPaths(ProviderTemplate providerTemplate, const QString &name,
                                                      const QString &homeDirectory);

// The built-in provider a template is named after ("cursor" for "Cursor"); none for "Empty".
std::optional<QString> templateDefaultProviderId(ProviderTemplate providerTemplate);

// A new, disabled provider with a fresh upper-case UUID as its id. One named as its template ("Cursor" from the
// Cursor template, in any letter case) is that built-in provider added again by hand: it takes the built-in id, so
// that a removal of it ends and the merge keeps it as it keeps the built-in one (the store gives it a fresh id
// where the built-in provider is listed already).
ProviderConfig makeProviderConfig(ProviderTemplate providerTemplate, const QString &name, const QString &homeDirectory);

} // namespace mivolk
