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

// A new, disabled provider with a fresh upper-case UUID as its id.
ProviderConfig makeProviderConfig(ProviderTemplate providerTemplate, const QString &name, const QString &homeDirectory);

} // namespace mivolk
