#include "ui/launcher/results/launcher_results_section.h"

#include "launcher/launcher_view_model.h"

namespace mivolk {

LauncherResultsSection::LauncherResultsSection(LauncherViewModel &viewModel, Services services, QWidget *parent)
    : QWidget(parent), m_viewModel(viewModel), m_services(std::move(services))
{
    connect(&m_viewModel, &LauncherViewModel::changed, this, &LauncherResultsSection::rebuild);
    connect(&m_viewModel, &LauncherViewModel::resultsPublished, this, &LauncherResultsSection::rebuild);
    rebuild();
}

LauncherResultsSection::~LauncherResultsSection() = default;

int LauncherResultsSection::preferredHeight() const
{
    return m_preferredHeight;
}

QSize LauncherResultsSection::sizeHint() const
{
    return {QWidget::sizeHint().width(), m_preferredHeight};
}

void LauncherResultsSection::rebuild()
{
    const int height = 0;
    if (height != m_preferredHeight) {
        m_preferredHeight = height;
        updateGeometry();
        Q_EMIT heightChanged();
    }
}

} // namespace mivolk
