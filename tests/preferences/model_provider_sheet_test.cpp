#include "config/settings_manager.h"
#include "platform/linux/libsecret_secret_store.h"
#include "preferences/model_provider_sheet_model.h"
#include "providers/model_result_provider.h"
#include "search/result_event_publisher.h"
#include "support/loopback_http_server.h"
#include "support/providers_tab_fixture.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QUuid>

#include <gtest/gtest.h>

namespace mivolk::test {
namespace {

using Record = MivolkSettings::ModelProviderConfig;

CannedResponse endpoint(const RecordedRequest &request)
{
    if (request.header("Authorization") != "Bearer sk-test") {
        return CannedResponse::json(R"({"error":"bad key"})", 401);
    }
    if (request.target == "/v1/models") {
        return CannedResponse::json(R"({"data":[{"id":"gpt-4o"},{"id":"llama-3"}]})");
    }
    if (request.target == "/empty/models") {
        return CannedResponse::json(R"({"data":[]})");
    }
    if (request.target == "/missing/models") {
        return CannedResponse::json(R"({"error":"no such route"})", 404);
    }
    if (request.target == "/broken/models") {
        return CannedResponse::json(R"({"error":"upstream down"})", 500);
    }
    if (request.target == "/slow/models") {
        CannedResponse slow = CannedResponse::json(R"({"data":[]})");
        slow.delayMs = 300;
        return slow;
    }
    return CannedResponse::json("<html>not json</html>");
}

class ModelProviderSheetTest : public ProvidersTabFixture {
protected:
    ModelProviderSheetModel &sheet(std::optional<Record> editing = std::nullopt)
    {
        m_sheet = std::make_unique<ModelProviderSheetModel>(settings(), std::move(editing));
        return *m_sheet;
    }

    // Runs a test with the address and key as typed; answers the result line.
    QString test(const QString &address, const QString &key = QStringLiteral("sk-test"))
    {
        ModelProviderSheetModel &model = sheet();
        model.setEndpointURL(address);
        model.setApiKey(key);
        model.testConnection();
        EXPECT_TRUE(model.isTestingConnection());
        EXPECT_FALSE(model.canTest());
        EXPECT_TRUE(runEventsUntil([&] { return !model.isTestingConnection(); }, 20000));
        return model.testResult().value_or(QStringLiteral("<none>"));
    }

    LoopbackHttpServer m_server{&endpoint};
    std::unique_ptr<ModelProviderSheetModel> m_sheet;
};

TEST_F(ModelProviderSheetTest, TestConnectionSaysWhatTheEndpointAnswered)
{
    const QString base = m_server.url(QStringLiteral("/")).toString();
    const struct {
        QString address;
        const char *result;
        bool success;
    } rows[] = {
        {base + "v1/models", "Success: Fetched 2 models.", true},
        {"  " + base + "v1/models \n", "Success: Fetched 2 models.", true}, // the client trims the address
        {base + "empty/models", "Success: Fetched 0 models.", true},
        {"http://[::1", "Error: Not an endpoint address: http://[::1", false},
    };
    for (const auto &row : rows) {
        EXPECT_EQ(test(row.address), QString::fromUtf8(row.result)) << row.address.toStdString();
        EXPECT_EQ(m_sheet->testSuccess(), row.success) << row.address.toStdString();
    }
}

// A wrong key, a wrong address, a failing server, a page that is no model list and a closed port each read apart,
// and in the same words the launcher's error row uses for the same endpoint.
TEST_F(ModelProviderSheetTest, AFailedTestSaysWhatTheLauncherSays)
{
    const QString host = QStringLiteral("127.0.0.1:%1").arg(m_server.port());
    const quint16 closed = LoopbackHttpServer::closedPort();
    const struct {
        QString address;
        QString key;
        QString description;
    } rows[] = {
        {m_server.url(QStringLiteral("/v1/models")).toString(), QStringLiteral("wrong"),
         host + QStringLiteral(" answered 401 Unauthorized")},
        {m_server.url(QStringLiteral("/missing/models")).toString(), QStringLiteral("sk-test"),
         host + QStringLiteral(" answered 404 Not Found")},
        {m_server.url(QStringLiteral("/broken/models")).toString(), QStringLiteral("sk-test"),
         host + QStringLiteral(" answered 500 Internal Server Error")},
        {m_server.url(QStringLiteral("/html/models")).toString(), QStringLiteral("sk-test"),
         QStringLiteral("The answer is not a model list")},
        {QStringLiteral("http://127.0.0.1:%1/v1/models").arg(closed), QStringLiteral("sk-test"),
         QStringLiteral("Cannot reach 127.0.0.1:%1: connection refused").arg(closed)},
    };
    for (const auto &row : rows) {
        const QString sheetLine = test(row.address, row.key);
        EXPECT_FALSE(m_sheet->testSuccess()) << row.address.toStdString();

        ModelResultProvider launcher(
            std::make_shared<ResultEventPublisher>(), std::make_shared<ModelAPIClient>(),
            {Record{QStringLiteral("E"), QStringLiteral("Endpoint"), QStringLiteral("ai "), row.address, row.key}},
            false, {});
        const QList<ScoredResult> found =
            launcher.getResults(QStringLiteral("ai "), SearchContext(QStringLiteral("ai "), nullptr, {}, nullptr));
        ASSERT_EQ(found.size(), 1) << row.address.toStdString();
        const SearchResult &errorRow = found.first().first;
        ASSERT_EQ(errorRow.title, QStringLiteral("Error fetching models"));

        EXPECT_EQ(errorRow.subtitle, row.description) << row.address.toStdString();
        EXPECT_EQ(sheetLine, QString(QStringLiteral("Error: ") + errorRow.subtitle.value_or(QString())))
            << row.address.toStdString();
    }
}

// The empty address field's example is what the client asks for the model list: the address itself, nothing added.
TEST_F(ModelProviderSheetTest, TheAddressExampleIsTheModelListAddressTheClientAsks)
{
    const QUrl example(ModelProviderSheetModel::endpointPlaceholder(), QUrl::StrictMode);
    ASSERT_TRUE(example.isValid());
    EXPECT_EQ(test(m_server.url(example.path()).toString()), QStringLiteral("Success: Fetched 2 models."));
    ASSERT_EQ(m_server.requests().size(), 1);
    EXPECT_EQ(m_server.requests().first().method, "GET");
    EXPECT_EQ(m_server.requests().first().target, example.path().toUtf8());
}

TEST_F(ModelProviderSheetTest, ASecondTestClearsTheLineAndATestOutlivingTheSheetTouchesNothing)
{
    ModelProviderSheetModel &model = sheet();
    model.setEndpointURL(m_server.url(QStringLiteral("/html/models")).toString());
    model.setApiKey(QStringLiteral("sk-test"));
    model.testConnection();
    ASSERT_TRUE(runEventsUntil([&] { return !model.isTestingConnection(); }, 20000));
    ASSERT_TRUE(model.testResult().has_value());
    model.setEndpointURL(m_server.url(QStringLiteral("/slow/models")).toString());
    model.testConnection();
    EXPECT_FALSE(model.testResult().has_value());
    EXPECT_FALSE(model.testSuccess());
    // Saving and closing stay possible while a test runs.
    EXPECT_FALSE(model.canSave());
    m_sheet.reset();
    EXPECT_TRUE(runEventsUntil([&] { return m_server.requests().size() == 2; }, 20000));
    // The answer arrives after the sheet is gone, and lands nowhere; the test ends only once it has (a fetch still
    // running at exit holds the process in the thread pool's wait).
    EXPECT_TRUE(runEventsUntilThreadPoolIsIdle(20000));
}

TEST_F(ModelProviderSheetTest, FieldsAreStoredAsTypedAndAnEditKeepsItsIdAndPlace)
{
    ModelProviderSheetModel &adding = sheet();
    EXPECT_EQ(adding.title(), QStringLiteral("Add Model Provider"));
    EXPECT_EQ(adding.confirmTitle(), QStringLiteral("Add"));
    adding.setName(QStringLiteral(" "));
    adding.setTriggerPrefix(QStringLiteral("  "));
    EXPECT_FALSE(adding.canSave());
    adding.setEndpointURL(QStringLiteral(" http://x/v1 "));
    EXPECT_TRUE(adding.canSave());  // spaces count, the key is not needed
    EXPECT_FALSE(adding.canTest()); // but a test needs one
    adding.saveProvider();

    settings().addModelProvider(Record::make(QStringLiteral("Last"), QStringLiteral("l"), QStringLiteral("u"), {}));
    const QList<Record> &stored = settings().settings().modelProviders;
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored.first().name, QStringLiteral(" "));
    EXPECT_EQ(stored.first().endpointURL, QStringLiteral(" http://x/v1 "));
    EXPECT_FALSE(QUuid::fromString(stored.first().id).isNull());
    EXPECT_EQ(stored.first().id, stored.first().id.toUpper());

    const Record first = stored.first();
    ModelProviderSheetModel &editing = sheet(first);
    EXPECT_EQ(editing.title(), QStringLiteral("Edit Model Provider"));
    EXPECT_EQ(editing.confirmTitle(), QStringLiteral("Save"));
    EXPECT_EQ(editing.endpointURL(), first.endpointURL);
    editing.setName(QStringLiteral("Router"));
    editing.setTriggerPrefix(QStringLiteral("or"));
    editing.saveProvider();
    EXPECT_EQ(settings().settings().modelProviders.first().id, first.id);
    EXPECT_EQ(settings().settings().modelProviders.first().triggerPrefix, QStringLiteral("or"));
    EXPECT_EQ(settings().settings().modelProviders.at(1).name, QStringLiteral("Last"));
}

// The key goes to the desktop's Secret Service, never into settings.json; without one the sheet says it will not
// be kept.
TEST_F(ModelProviderSheetTest, TheKeyIsKeptInTheSecretServiceOrTheSheetSaysItIsNot)
{
    LibsecretSecretStore keyring;
    // Settings of the test's own, gone before the keyring they use.
    SettingsManager manager({m_home.configHome() + QStringLiteral("/Keyring/"), m_home.home()}, keyring, m_clock);
    ModelProviderSheetModel kept(manager, std::nullopt);
    ASSERT_TRUE(waitForSecretAnswers(manager));
    EXPECT_TRUE(kept.apiKeyNote().isEmpty());
    const QString key = QStringLiteral("sk-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    kept.setName(QStringLiteral("Router"));
    kept.setTriggerPrefix(QStringLiteral("or"));
    kept.setEndpointURL(QStringLiteral("http://127.0.0.1/v1/models"));
    kept.setApiKey(key);
    kept.saveProvider();
    ASSERT_TRUE(waitForSecretAnswers(manager));
    ASSERT_EQ(manager.secretKeeping(), SecretKeeping::kept) << "no Secret Service: run under scripts/with-desktop.sh";
    const QString id = manager.settings().modelProviders.first().id;
    EXPECT_EQ(keyring.readSecret(SettingsManager::apiKeyAccount(id)).value(), key);
    EXPECT_FALSE(readFile(manager.settingsFilePath()).contains(key.toUtf8()));
    manager.removeModelProvider(id);
    ASSERT_TRUE(waitForSecretAnswers(manager));
    EXPECT_FALSE(keyring.readSecret(SettingsManager::apiKeyAccount(id)).value().has_value());

    MemorySecretStore unreachable;
    unreachable.setFailure(SecretStoreError::unavailable);
    SettingsManager withoutKeyring({m_home.configHome() + QStringLiteral("/Other/"), m_home.home()}, unreachable,
                                   m_clock);
    ModelProviderSheetModel notKept(withoutKeyring, std::nullopt);
    ASSERT_TRUE(waitForSecretAnswers(withoutKeyring));
    EXPECT_EQ(notKept.apiKeyNote(), QStringLiteral("Not kept after Mivolk quits: no Secret Service is running."));
}

// A key whose read could not give its value (it came without its secret, or is not text) is told under its own
// endpoint's key alone: another endpoint's sheet, and the sheet of one still to be added, say nothing.
TEST_F(ModelProviderSheetTest, AKeyThatCouldNotBeReadIsToldUnderItsOwnFieldAlone)
{
    const struct {
        SecretStoreError error;
        QString note;
    } rows[] = {{SecretStoreError::failed, QStringLiteral("The Secret Service could not give Mivolk the stored value; "
                                                          "it stays stored as it is unless you enter a new one.")},
                {SecretStoreError::notText,
                 QStringLiteral("The Secret Service keeps a stored value that is not text, which Mivolk cannot use; "
                                "it is replaced when you enter a new one.")}};
    const QString m1 = SettingsManager::apiKeyAccount(QStringLiteral("M1"));
    ASSERT_TRUE(m_secrets.storeSecret(m1, QStringLiteral("sk-1")));
    ASSERT_TRUE(m_secrets.storeSecret(SettingsManager::apiKeyAccount(QStringLiteral("M2")), QStringLiteral("sk-2")));
    int run = 0;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.note.toStdString());
        m_secrets.setReadFailure(m1, row.error);
        const QString folder = m_home.configHome() + QStringLiteral("/Run%1/").arg(++run);
        ASSERT_TRUE(writeFile(folder + QStringLiteral("settings.json"), R"({"modelProviders":[
            {"id":"M1","name":"A","triggerPrefix":"a","endpointURL":"http://127.0.0.1:9/v1/models"},
            {"id":"M2","name":"B","triggerPrefix":"b","endpointURL":"http://127.0.0.1:9/v2/models"}]})"));
        SettingsManager manager({folder, m_home.home()}, m_secrets, m_clock);
        ASSERT_TRUE(waitForSecretAnswers(manager));
        const QList<Record> stored = manager.settings().modelProviders;
        EXPECT_EQ(ModelProviderSheetModel(manager, stored.at(0)).apiKeyNote(), row.note);
        EXPECT_EQ(ModelProviderSheetModel(manager, stored.at(1)).apiKeyNote(), QString());
        EXPECT_EQ(ModelProviderSheetModel(manager, std::nullopt).apiKeyNote(), QString());
    }
}

// A keychain still starting when the sheet opens: the sheet says it has not answered yet, and once it answers, the
// stored key shows in the key field and the note goes, without the sheet being opened again; a key typed meanwhile
// stays, and a sheet whose address was changed meanwhile does not take the key stored for the old one.
TEST_F(ModelProviderSheetTest, TheSheetFollowsAKeychainThatAnswersLate)
{
    ASSERT_TRUE(writeFile(m_home.configHome() + QStringLiteral("/Mivolk/settings.json"), R"({"modelProviders":[
        {"id":"M1","name":"Router","triggerPrefix":"or","endpointURL":"http://127.0.0.1:9/v1/models"}]})"));
    ASSERT_TRUE(m_secrets.storeSecret(SettingsManager::apiKeyAccount(QStringLiteral("M1")), QStringLiteral("sk-late")));
    m_secrets.setFailure(SecretStoreError::notAnswered);
    const Record stored = settings().settings().modelProviders.at(0);
    ASSERT_EQ(stored.apiKey, QString());
    ModelProviderSheetModel untouched(settings(), stored);
    ModelProviderSheetModel typedIn(settings(), stored);
    typedIn.setApiKey(QStringLiteral("sk-typed"));
    ModelProviderSheetModel moved(settings(), stored);
    moved.setEndpointURL(QStringLiteral("http://127.0.0.2:9/v1/models"));
    int changes = 0;
    QObject::connect(&untouched, &ModelProviderSheetModel::changed, [&] { ++changes; });
    EXPECT_EQ(
        untouched.apiKeyNote(),
        QStringLiteral("The Secret Service has not answered yet; Mivolk holds this while it runs and stores it once it "
                       "answers, but a quit before then loses it."));

    m_secrets.setFailure(std::nullopt); // the keyring is up: the read asked again is answered
    ASSERT_TRUE(waitForSecretAnswers(settings()));
    EXPECT_EQ(untouched.apiKey(), QStringLiteral("sk-late"));
    EXPECT_TRUE(untouched.apiKeyNote().isEmpty());
    EXPECT_GE(changes, 1);
    EXPECT_EQ(typedIn.apiKey(), QStringLiteral("sk-typed"));
    EXPECT_EQ(moved.apiKey(), QString());
    typedIn.saveProvider();
    ASSERT_TRUE(waitForSecretAnswers(settings()));
    EXPECT_EQ(m_secrets.secrets().value(SettingsManager::apiKeyAccount(QStringLiteral("M1"))),
              QStringLiteral("sk-typed"));
}

// Saving ends the key's entry: a key the keyring refused is asked for once, and an edited endpoint's sheet says what
// became of its own key (a removal held, where it was erased).
TEST_F(ModelProviderSheetTest, ASavedKeyTheKeyringRefusedIsAskedForOnce)
{
    m_secrets.setFailure(SecretStoreError::refused);
    ModelProviderSheetModel &added = sheet();
    added.setName(QStringLiteral("Router"));
    added.setTriggerPrefix(QStringLiteral("or"));
    added.setEndpointURL(QStringLiteral("http://127.0.0.1:9/v1/models"));
    added.setApiKey(QStringLiteral("sk-typed"));
    added.saveProvider();
    ASSERT_TRUE(waitForSecretAnswers(settings()));
    EXPECT_EQ(m_secrets.promptsAsked(), 1);

    Record stored = settings().settings().modelProviders.at(0);
    stored.apiKey.clear();
    ModelProviderSheetModel &erased = sheet(stored);
    erased.saveProvider();
    ASSERT_TRUE(waitForSecretAnswers(settings()));
    EXPECT_EQ(m_secrets.promptsAsked(), 2);
    EXPECT_EQ(sheet(stored).apiKeyNote(),
              QStringLiteral("The Secret Service refused to remove this (its keyring may be locked); Mivolk holds the "
                             "removal while it runs and makes it once the keyring takes it, but a quit before then "
                             "leaves the stored value in the keyring."));
}

} // namespace
} // namespace mivolk::test
