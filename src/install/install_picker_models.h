#pragma once

#include "install/install_command_parser.h"
#include "install/remote_library_item_classifier.h"
#include "projects/provider_install_target_resolver.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtCore/QUuid>

#include <optional>

namespace mivolk {

// The head of the install picker: what is being installed, from where, how sure the classification is.
struct InstallPickerSummary {
    QString providerDisplayName;
    QString providerId;
    std::optional<QString> categoryDisplay;
    QString sourceURLSummary; // last component of the address's path
    ClassificationConfidence confidence = ClassificationConfidence::high;
    QList<ClassificationWarning> warnings;
    QString installName; // the only field the picker changes

    bool operator==(const InstallPickerSummary &) const = default;

    static InstallPickerSummary from(const ClassificationResult &classification, const QString &providerId,
                                     const QString &providerName, const QUrl &sourceURL);
};

struct TargetSelectionState {
    enum class Case { disabled, available, unselected, selected };

    Case state = Case::unselected;
    QString reason; // disabled only

    static TargetSelectionState disabled(const QString &reason) { return {Case::disabled, reason}; }
    static TargetSelectionState available() { return {Case::available, {}}; }
    static TargetSelectionState unselected() { return {Case::unselected, {}}; }
    static TargetSelectionState selected() { return {Case::selected, {}}; }

    bool operator==(const TargetSelectionState &) const = default;
};

// One resolved target with its selection state; identified by the option's id.
struct PickableTarget {
    QUuid id;
    InstallTargetOption option;
    TargetSelectionState selectionState;

    PickableTarget(InstallTargetOption option, TargetSelectionState selectionState)
        : id(option.id), option(std::move(option)), selectionState(std::move(selectionState))
    {
    }

    bool operator==(const PickableTarget &) const = default;

    const QString &name() const { return option.name; }
    bool isEnabled() const { return option.isEnabled; }
    const std::optional<QString> &reason() const { return option.reason; }
    bool canSelect() const { return selectionState.state != TargetSelectionState::Case::disabled && option.isEnabled; }
    // A single file inside a folder of commands or agents is shown by its folder; anything else by its own path.
    QString displayInstallPath() const;
};

enum class ConflictDecision { skip, replace, cancel };

// A target whose destination already exists, with the user's decision about it.
struct TargetConflictInfo {
    QUuid id;
    InstallTargetOption targetOption;
    QString existingPath;
    ConflictDecision decision = ConflictDecision::skip;

    bool operator==(const TargetConflictInfo &) const = default;

    TargetConflictInfo with(ConflictDecision newDecision) const
    {
        return {id, targetOption, existingPath, newDecision};
    }
};

// Two targets share a location when both are the global intake, or both belong to one project with one parent.
QString installLocationKey(const InstallTargetKind &kind);

// The picker's answer.
struct InstallPickerResult {
    enum class Case { confirmed, cancelledWithConflicts, cancelled, noTargetsAvailable };

    Case result = Case::cancelled;
    QList<InstallTargetOption> targets;  // confirmed
    QString installName;                 // confirmed
    QList<TargetConflictInfo> conflicts; // cancelledWithConflicts

    static InstallPickerResult confirmed(QList<InstallTargetOption> targets, QString installName)
    {
        return {Case::confirmed, std::move(targets), std::move(installName), {}};
    }
    static InstallPickerResult cancelledWithConflicts(QList<TargetConflictInfo> conflicts)
    {
        return {Case::cancelledWithConflicts, {}, {}, std::move(conflicts)};
    }
    static InstallPickerResult cancelled() { return {Case::cancelled, {}, {}, {}}; }
    static InstallPickerResult noTargetsAvailable() { return {Case::noTargetsAvailable, {}, {}, {}}; }

    bool operator==(const InstallPickerResult &) const = default;
};

// Everything the launcher needs to open the picker for a flow that is ready to pick. A fresh id per record, so two
// ready results of one command are distinct items.
struct InstallReadyData {
    QUuid id = QUuid::createUuid();
    InstallPickerSummary summary;
    QList<InstallTargetOption> targets; // all of them, disabled ones included, in the resolver's order
    InstallCommand command;

    InstallReadyData(InstallPickerSummary summary, QList<InstallTargetOption> targets, InstallCommand command)
        : summary(std::move(summary)), targets(std::move(targets)), command(std::move(command))
    {
    }
};

} // namespace mivolk
