/*
 * Builds the launcher's search row and keeps it in step with the view-model. The user's edits go
 * to the view-model. Its changed signal runs sync(), which pulls back the text, whether the clear
 * button shows, and a one-shot focus request. The icons and the field's colours come from the
 * widget's palette, and changeEvent() makes them again whenever the palette changes.
 */
#include "ui/launcher/launcher_search_field.h"

#include "launcher/launcher_view_model.h"
#include "ui/style/symbol_icons.h"
#include "ui/style/window_style.h"

#include <QtCore/QEvent>
#include <QtGui/QFontDatabase>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QToolButton>

namespace mivolk {

namespace {
constexpr int kMarkSize = 16;
constexpr int kClearSymbolSize = 14;
} // namespace

LauncherSearchField::LauncherSearchField(LauncherViewModel &viewModel, QWidget *parent)
    : QWidget(parent), m_viewModel(viewModel)
{
    setObjectName(QStringLiteral("LauncherSearchField"));
    setFixedHeight(kHeight);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 14, 16, 14);
    row->setSpacing(12);

    m_mark = new QLabel(this);
    m_mark->setObjectName(QStringLiteral("LauncherMark"));
    m_mark->setFixedSize(kMarkSize, kMarkSize);
    row->addWidget(m_mark, 0, Qt::AlignVCenter);

    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("LauncherQueryField"));
    m_field->setFrame(false);
    m_field->setPlaceholderText(kPlaceholder);
    m_field->setAttribute(Qt::WA_MacShowFocusRect, false);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(18);
    font.setWeight(QFont::Normal);
    m_field->setFont(font);
    row->addWidget(m_field, 1, Qt::AlignVCenter);

    m_clear = new QToolButton(this);
    m_clear->setObjectName(QStringLiteral("LauncherClearButton"));
    m_clear->setAutoRaise(true);
    m_clear->setCursor(Qt::ArrowCursor);
    m_clear->setFocusPolicy(Qt::NoFocus); // the field keeps the keyboard
    m_clear->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; padding: 0; }"));
    m_clear->setIconSize(QSize(kClearSymbolSize, kClearSymbolSize));
    m_clear->setToolTip(QStringLiteral("Clear"));
    m_clear->hide();
    row->addWidget(m_clear, 0, Qt::AlignVCenter);

    applyColors();

    // textEdited fires only for the user's own edits, not for setText(). So the text sync() writes
    // is not sent back to the view-model, which would start a loop of changed signals.
    connect(m_field, &QLineEdit::textEdited, this, [this](const QString &text) { m_viewModel.setSearchText(text); });
    connect(m_clear, &QToolButton::clicked, this, &LauncherSearchField::clearClicked);
    connect(&m_viewModel, &LauncherViewModel::changed, this, &LauncherSearchField::sync);
    // Picks up any text and focus request the view-model already held before this widget connected
    // to it.
    sync();
}

void LauncherSearchField::sync()
{
    const QString &text = m_viewModel.searchText();
    // Compared first because setText() moves the cursor to the end. Resetting an equal text on
    // every changed signal would throw the cursor away mid-edit.
    if (m_field->text() != text) {
        m_field->setText(text);
    }
    m_clear->setVisible(!text.isEmpty());
    // A blocked request is not cleared. It stays pending in the view-model until a sync() runs
    // with requests unblocked.
    if (m_viewModel.isSearchFocused() && !m_focusRequestsBlocked) {
        // A request is used once; the next one comes from the window or the view-model.
        m_viewModel.setSearchFocused(false);
        m_field->setFocus(Qt::OtherFocusReason);
    }
}

void LauncherSearchField::clearClicked()
{
    // clearSearch() alone does not refocus the field. Clicking the button would otherwise leave
    // the keyboard wherever it was.
    m_viewModel.clearSearch();
    // On the next turn of the event loop, so that the emptied text has settled first.
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_viewModel.setSearchFocused(true);
            sync();
        },
        Qt::QueuedConnection);
}

void LauncherSearchField::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        applyColors();
    }
}

void LauncherSearchField::applyColors()
{
    const QPalette &colors = palette();
    // Pixmaps are drawn at the screen's pixel ratio so the symbols stay sharp on high-density
    // displays.
    const qreal ratio = devicePixelRatioF();
    m_mark->setPixmap(
        SymbolIcons::pixmap(QStringLiteral("mivolk"), kMarkSize, WindowStyle::secondaryColor(colors, 0.6), ratio));
    m_clear->setIcon(QIcon(SymbolIcons::pixmap(QStringLiteral("xmark.circle.fill"), kClearSymbolSize,
                                               WindowStyle::secondaryColor(colors, 0.4), ratio)));

    // A plain field: no frame, no background of its own, the panel shows through.
    QPalette fieldColors = m_field->palette();
    // A transparent base lets the panel's background show through, because the field has no frame.
    fieldColors.setColor(QPalette::Base, Qt::transparent);
    fieldColors.setColor(QPalette::Text, colors.color(QPalette::WindowText));
    fieldColors.setColor(QPalette::PlaceholderText, WindowStyle::secondaryColor(colors, 1.0));
    m_field->setPalette(fieldColors);
}

} // namespace mivolk
