// STAND-IN sheets for the library's pickers: the Projects tab opens them through ProjectsTabPresenters until those
// views are plugged in. The bulk-copy sheet is the real one.
#include "ui/preferences/projects/projects_tab_presenters.h"

#include "base/path_utils.h"
#include "projects/project_registry_store.h"
#include "ui/bulkcopy/bulk_copy_sheet_presenter.h"
#include "ui/preferences/projects/projects_tab_style.h"

#include <QtGui/QCloseEvent>
#include <QtWidgets/QDialog>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace mivolk {

namespace {

using namespace ProjectsTabStyle;
using Tone = ToneLabel::Tone;

// A sheet that answers through callbacks and leaves closing to its presenter; Escape and the close button cancel.
class StandInSheet : public QDialog {
public:
    StandInSheet(QWidget *parent, const QString &title, std::function<void()> onCancel)
        : QDialog(parent), m_onCancel(std::move(onCancel))
    {
        setWindowTitle(title);
        setWindowModality(Qt::WindowModal);
        resize(440, 460);
        m_layout = new QVBoxLayout(this);
        m_layout->addWidget(label(title, kHeadline, Tone::primary, this, ResultStyle::Weight::semibold), 0,
                            Qt::AlignHCenter);
    }

    void reject() override { m_onCancel(); }

    // "Cancel" at the leading end, the confirming button (default) at the trailing end.
    QPushButton *addButtons(const QString &confirmTitle)
    {
        auto *row = new QHBoxLayout;
        auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
        cancel->setAutoDefault(false);
        connect(cancel, &QPushButton::clicked, this, [this] { m_onCancel(); });
        auto *confirm = new QPushButton(confirmTitle, this);
        confirm->setDefault(true);
        row->addWidget(cancel);
        row->addStretch();
        row->addWidget(confirm);
        m_layout->addLayout(row);
        return confirm;
    }

    QVBoxLayout *body() const { return m_layout; }

protected:
    void closeEvent(QCloseEvent *event) override
    {
        event->ignore();
        m_onCancel();
    }

private:
    std::function<void()> m_onCancel;
    QVBoxLayout *m_layout;
};

bool holdsSource(const Project &project, const LibraryManagementItem &item)
{
    for (const LibraryManagementSource &source : item.sources) {
        if (source.kind == LibraryManagementSourceKind::project &&
            isPathInsideRoot(source.sourcePath, project.canonicalPath)) {
            return true;
        }
    }
    return false;
}

QDialog *targetPicker(const ProjectRegistryStore &registry, QWidget *parent, const LibraryManagementItem &item,
                      const QString &title, const QString &verb, ProjectsTabPresenters::TargetsAnswer onChosen,
                      ProjectsTabPresenters::Cancel onCancel)
{
    auto *sheet = new StandInSheet(parent, title, std::move(onCancel));
    sheet->body()->addWidget(label(item.matchKey.normalizedName, kCaption, Tone::secondary, sheet), 0,
                             Qt::AlignHCenter);
    auto *list = new QListWidget(sheet);
    list->setObjectName(QStringLiteral("targets"));
    QList<Project> offered;
    for (const Project &project : registry.validateAllProjectStatuses()) {
        if (project.status != ProjectStatus::valid || holdsSource(project, item)) {
            continue;
        }
        auto *row = new QListWidgetItem(project.displayName, list);
        row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        row->setCheckState(Qt::Unchecked);
        row->setToolTip(project.rootPath);
        offered.append(project);
    }
    sheet->body()->addWidget(list, 1);
    QPushButton *confirm = sheet->addButtons(verb);
    confirm->setEnabled(false);
    const auto chosen = [list, offered] {
        QList<Project> projects;
        for (int row = 0; row < list->count(); ++row) {
            if (list->item(row)->checkState() == Qt::Checked) {
                projects.append(offered.at(row));
            }
        }
        return projects;
    };
    QObject::connect(list, &QListWidget::itemChanged, confirm, [confirm, chosen, verb] {
        const qsizetype count = chosen().size();
        confirm->setEnabled(count > 0);
        confirm->setText(count >= 2 ? verb + QStringLiteral(" to %1 Projects").arg(count) : verb);
    });
    QObject::connect(confirm, &QPushButton::clicked, sheet, [chosen, onChosen] { onChosen(chosen()); });
    sheet->open();
    return sheet;
}

} // namespace

ProjectsTabPresenters ProjectsTabPresenters::make(const ProjectRegistryStore &registry,
                                                  const BulkCopySheetServices &bulkCopy)
{
    ProjectsTabPresenters presenters;
    presenters.moveTargetPicker = [&registry](QWidget *parent, const LibraryManagementItem &item, TargetsAnswer onMove,
                                              Cancel onCancel) {
        return targetPicker(registry, parent, item, QStringLiteral("Move to Project"), QStringLiteral("Move"),
                            std::move(onMove), std::move(onCancel));
    };
    presenters.copyTargetPicker = [&registry](QWidget *parent, const LibraryManagementItem &item, TargetsAnswer onCopy,
                                              Cancel onCancel) {
        return targetPicker(registry, parent, item, QStringLiteral("Copy to Project"), QStringLiteral("Copy"),
                            std::move(onCopy), std::move(onCancel));
    };
    presenters.sourceRemoval = [](QWidget *parent, const LibraryManagementItem &item, SourceAnswer onConfirm,
                                  Cancel onCancel) -> QDialog * {
        auto *sheet = new StandInSheet(parent, QStringLiteral("Remove Project Source"), std::move(onCancel));
        const auto source = item.projectSourceForRemoval();
        ToneLabel *text = label(source ? source->sourcePath + QStringLiteral("\nwill be moved to the Trash.")
                                       : QStringLiteral("No available project source"),
                                kCaption, Tone::secondary, sheet);
        text->setWordWrap(true);
        sheet->body()->addWidget(text, 1);
        QPushButton *remove = sheet->addButtons(QStringLiteral("Remove"));
        remove->setEnabled(source.has_value());
        QObject::connect(remove, &QPushButton::clicked, sheet, [source, onConfirm] {
            if (source) {
                onConfirm(*source);
            }
        });
        sheet->open();
        return sheet;
    };
    presenters.sourcePicker = [](QWidget *parent, const LibraryManagementItem &item, SourceActionAnswer onSelect,
                                 Cancel onCancel) -> QDialog * {
        auto *sheet = new StandInSheet(parent, QStringLiteral("Manage Library Item"), std::move(onCancel));
        auto *list = new QListWidget(sheet);
        for (const LibraryManagementSource &source : item.sources) {
            const bool global = source.kind == LibraryManagementSourceKind::globalIntake;
            auto *row =
                new QListWidgetItem((global ? QStringLiteral("Move to Project") : QStringLiteral("Copy to Project")) +
                                        QStringLiteral(" — ") + source.displayLabel(),
                                    list);
            if (source.availability != LibraryManagementSourceAvailability::available) {
                row->setFlags(Qt::NoItemFlags);
            }
        }
        sheet->body()->addWidget(list, 1);
        QPushButton *next = sheet->addButtons(QStringLiteral("Continue"));
        QObject::connect(next, &QPushButton::clicked, sheet, [list, item, onSelect] {
            const int row = list->currentRow();
            if (row < 0 || row >= item.sources.size()) {
                return;
            }
            const LibraryManagementSource &source = item.sources.at(row);
            onSelect(source, source.kind == LibraryManagementSourceKind::globalIntake
                                 ? LibrarySourceAction::moveToProject
                                 : LibrarySourceAction::copyToProject);
        });
        sheet->open();
        return sheet;
    };
    presenters.bulkCopySheet = [bulkCopy](QWidget *parent, const Project &source, const QList<Project> &projects,
                                          std::function<void()> onClosed) -> QDialog * {
        return presentBulkCopySheet(parent, source, projects, bulkCopy, std::move(onClosed));
    };
    return presenters;
}

} // namespace mivolk
