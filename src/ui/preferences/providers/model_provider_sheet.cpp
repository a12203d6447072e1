/*
 * A dialog for a model provider's settings over a ModelProviderSheetModel that it owns. Text edits
 * go straight into the model's setters, and the model's changed signal drives refresh, which
 * writes model state back into the widgets: the API key text, the keychain note, the test controls
 * and result, and whether confirm is enabled. Confirming saves through the model only when canSave
 * holds, and then accepts.
 */
#include "ui/preferences/providers/model_provider_sheet.h"

#include "ui/preferences/providers/providers_style.h"

#include <QtWidgets/QFormLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace mivolk {

namespace style = providers_style;
using style::Tone;
using style::Weight;

ModelProviderSheet::ModelProviderSheet(std::unique_ptr<ModelProviderSheetModel> model, QWidget *parent)
    : QDialog(parent), m_model(std::move(model))
{
    setWindowTitle(m_model->title());
    setWindowModality(Qt::WindowModal);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_title = style::toneLabel(m_model->title(), 13, Tone::primary, Weight::semibold, this);
    m_title->setContentsMargins(16, 16, 16, 8);
    layout->addWidget(m_title);

    auto *form = new QWidget(this);
    auto *formLayout = new QVBoxLayout(form);
    formLayout->setContentsMargins(16, 8, 16, 8);
    formLayout->setSpacing(14);

    auto *fields = new SettingsGroup(form);
    auto *fieldRows = new QWidget(fields);
    auto *grid = new QFormLayout(fieldRows);
    grid->setContentsMargins(0, 4, 0, 4);
    grid->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // setter is a pointer to a model member function, called on the model for each edit.
    // textEdited fires only for user edits, so refresh's setText on the key field does not feed
    // back into setApiKey. The model is the connection's context, so the connection ends with the
    // model.
    const auto addField = [&](const QString &title, const QString &value, auto setter) {
        auto *field = new QLineEdit(value, fieldRows);
        field->setAccessibleName(title);
        connect(field, &QLineEdit::textEdited, m_model.get(),
                [this, setter](const QString &text) { (m_model.get()->*setter)(text); });
        grid->addRow(title, field);
        return field;
    };
    m_name = addField(QStringLiteral("Name"), m_model->name(), &ModelProviderSheetModel::setName);
    m_prefix = addField(QStringLiteral("Trigger Prefix"), m_model->triggerPrefix(),
                        &ModelProviderSheetModel::setTriggerPrefix);
    m_endpoint =
        addField(QStringLiteral("Endpoint URL"), m_model->endpointURL(), &ModelProviderSheetModel::setEndpointURL);
    m_endpoint->setPlaceholderText(ModelProviderSheetModel::endpointPlaceholder());
    m_apiKey = addField(QStringLiteral("API Key"), m_model->apiKey(), &ModelProviderSheetModel::setApiKey);
    m_apiKey->setEchoMode(QLineEdit::Password);
    fields->addRow(fieldRows);
    // Kept so that refresh can add the keychain note as a later row of this group.
    m_fields = fields;
    formLayout->addWidget(fields);

    auto *testing = new SettingsGroup(form);
    auto *testRow = new QWidget(testing);
    auto *testLayout = new QVBoxLayout(testRow);
    testLayout->setContentsMargins(0, 4, 0, 4);
    testLayout->setSpacing(6);
    auto *buttonRow = new QHBoxLayout;
    m_test = new QPushButton(QStringLiteral("Test Connection"), testRow);
    m_test->setAutoDefault(false);
    // The test runs in the model; its progress and result come back through changed.
    connect(m_test, &QPushButton::clicked, m_model.get(), &ModelProviderSheetModel::testConnection);
    buttonRow->addWidget(m_test);
    buttonRow->addStretch(1);
    m_progress = new QProgressBar(testRow);
    // A range of 0 to 0 makes the bar an indeterminate busy indicator.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedSize(48, 8);
    m_progress->setAccessibleName(QStringLiteral("Testing"));
    buttonRow->addWidget(m_progress);
    testLayout->addLayout(buttonRow);
    m_result = style::toneLabel(QString(), 10, Tone::green, Weight::regular, testRow);
    m_result->setWordWrap(true);
    testLayout->addWidget(m_result);
    testing->addRow(testRow);
    formLayout->addWidget(testing);
    formLayout->addStretch(1);
    layout->addWidget(form, 1);

    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(16, 8, 16, 16);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_confirm = new QPushButton(m_model->confirmTitle(), this);
    m_confirm->setDefault(true);
    connect(m_confirm, &QPushButton::clicked, this, [this] {
        // canSave is checked again at click time, before anything is saved.
        if (!m_model->canSave()) {
            return;
        }
        m_model->saveProvider();
        accept();
    });
    bar->addWidget(m_cancel);
    bar->addStretch(1);
    bar->addWidget(m_confirm);
    layout->addLayout(bar);

    // The connection is made before the first refresh, so every later model change is mirrored in
    // the widgets.
    connect(m_model.get(), &ModelProviderSheetModel::changed, this, &ModelProviderSheet::refresh);
    refresh();
    layout->activate();
    // The sheet keeps at least kSize by kSize and grows when its contents need more room.
    setFixedSize(layout->sizeHint().expandedTo(QSize(kSize, kSize)));
}

// Defined here, where ModelProviderSheetModel is a complete type, so the unique_ptr member can
// delete it.
ModelProviderSheet::~ModelProviderSheet() = default;

void ModelProviderSheet::refresh()
{
    // The text is replaced only when the model's key differs, so a refresh does not reset the
    // cursor of a key the user is typing.
    if (m_apiKey->text() != m_model->apiKey()) {
        m_apiKey->setText(m_model->apiKey());
    }
    // Made when the keychain first gives reason for a note; it follows the keychain's state from then on.
    const QString note = m_model->apiKeyNote();
    // The note label is made the first time a note is non-empty; after that it is updated and
    // hidden or shown, never removed.
    if (m_keyNote == nullptr && !note.isEmpty()) {
        m_keyNote = style::toneLabel(note, 10, Tone::orange, Weight::regular, m_fields);
        m_keyNote->setWordWrap(true);
        m_fields->addRow(m_keyNote);
    }
    if (m_keyNote != nullptr) {
        m_keyNote->setText(note);
        m_keyNote->setVisible(!note.isEmpty());
    }
    m_test->setEnabled(m_model->canTest());
    m_progress->setVisible(m_model->isTestingConnection());
    const std::optional<QString> result = m_model->testResult();
    // The result line is hidden while there is no result, and its tone is green after a successful
    // test and red otherwise.
    m_result->setVisible(result.has_value());
    m_result->setText(result.value_or(QString()));
    m_result->setTone(m_model->testSuccess() ? Tone::green : Tone::red);
    m_confirm->setEnabled(m_model->canSave());
}

} // namespace mivolk
