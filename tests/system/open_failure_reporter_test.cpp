#include "support/temp_home.h"
#include "support/toast_recorder.h"
#include "system/open_failure_reporter.h"

#include <QtCore/QDir>
#include <QtCore/QUrl>

#include <gtest/gtest.h>

using namespace mivolk;

namespace {

// A desktop that opens and shows everything, or nothing, as the test sets it.
class SwitchableDesktop final : public UrlOpener, public FileRevealer {
public:
    bool openUrl(const QUrl &url) override
    {
        opened.append(url);
        return works;
    }
    bool revealInFileManager(const QString &path) override
    {
        revealed.append(path);
        return works;
    }

    bool works = false;
    QList<QUrl> opened;
    QStringList revealed;
};

class OpenFailureReporterTest : public test::TempHomeTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(test::writeFile(m_file, "{}"));
        ASSERT_TRUE(QDir().mkpath(m_folder));
    }

    // The toasts the action left, each as "type: message".
    QStringList toastsAfter(const std::function<void(OpenFailureReporter &)> &action)
    {
        test::ToastRecorder toasts;
        OpenFailureReporter reporter(m_desktop, m_desktop, toasts.manager());
        action(reporter);
        QStringList out;
        for (const ToastContent &toast : toasts.shown()) {
            out.append(toString(toast.type) + QStringLiteral(": ") + toast.message);
        }
        return out;
    }

    SwitchableDesktop m_desktop;
    QString m_folder = m_home.path(QStringLiteral("Application Data/Mivolk"));
    QString m_file = m_home.path(QStringLiteral("Documents/mivolk_settings_2026-01-02_03-04-05.json"));
    QString m_gone = m_home.path(QStringLiteral("gone/settings.json"));
};

TEST_F(OpenFailureReporterTest, AFailedOpenSaysWhatCouldNotBeOpenedAndWhereItIs)
{
    const struct {
        QUrl url;
        QString toast;
    } cases[] = {
        {QUrl::fromLocalFile(m_folder), "warning: Could not open the folder: " + m_folder},
        {QUrl::fromLocalFile(m_folder + "/"), "warning: Could not open the folder: " + m_folder},
        {QUrl::fromLocalFile(m_file), "warning: Could not open the file: " + m_file},
        {QUrl::fromLocalFile(m_gone), "warning: Could not open " + m_gone + ": it does not exist"},
        // The address as it was handed over, to be typed or pasted elsewhere; never a password in it.
        {QUrl("https://github.com/settings/tokens/new?description=Mivolk%20App&scopes="),
         "warning: Could not open https://github.com/settings/tokens/new?description=Mivolk%20App&scopes=: no "
         "application on this desktop opens it"},
        {QUrl("https://user:secret@example.com/releases"),
         "warning: Could not open https://user@example.com/releases: no application on this desktop opens it"},
    };
    for (const auto &row : cases) {
        bool answer = true;
        EXPECT_EQ(toastsAfter([&](OpenFailureReporter &reporter) { answer = reporter.openUrl(row.url); }),
                  QStringList{row.toast});
        EXPECT_FALSE(answer);
    }
    EXPECT_EQ(m_desktop.opened.size(), std::size(cases));
}

TEST_F(OpenFailureReporterTest, AFailedRevealSaysWhatCouldNotBeShownAndWhereItIs)
{
    const struct {
        QString path;
        QString toast;
    } cases[] = {
        {m_file, "warning: Could not show the file: " + m_file},
        {m_folder, "warning: Could not open the folder: " + m_folder},
        {m_gone, "warning: Could not show " + m_gone + ": it does not exist"},
    };
    for (const auto &row : cases) {
        bool answer = true;
        EXPECT_EQ(toastsAfter([&](OpenFailureReporter &reporter) { answer = reporter.revealInFileManager(row.path); }),
                  QStringList{row.toast});
        EXPECT_FALSE(answer);
    }
    EXPECT_EQ(m_desktop.revealed, (QStringList{m_file, m_folder, m_gone}));
}

TEST_F(OpenFailureReporterTest, WhatOpensShowsNoToast)
{
    m_desktop.works = true;
    EXPECT_TRUE(toastsAfter([&](OpenFailureReporter &reporter) {
                    EXPECT_TRUE(reporter.openUrl(QUrl::fromLocalFile(m_folder)));
                    EXPECT_TRUE(reporter.openUrl(QUrl("https://example.com/")));
                    EXPECT_TRUE(reporter.revealInFileManager(m_file));
                }).isEmpty());
    EXPECT_EQ(m_desktop.opened.size(), 2);
    EXPECT_EQ(m_desktop.revealed, QStringList{m_file});
}

} // namespace
