#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QUrl>
#include <QtCore/QtGlobal>

#include <optional>
#include <utility>

namespace mivolk::test {

// The proxy a person's shell names (http_proxy, https_proxy, no_proxy), set for this process while the object lives;
// whatever the environment held before (in either letter case) is put back after.
class ProxyEnvironment {
public:
    explicit ProxyEnvironment(const QUrl &proxy, const QByteArray &noProxy = {})
    {
        for (const char *name : {"http_proxy", "https_proxy", "all_proxy", "no_proxy", "HTTP_PROXY", "HTTPS_PROXY",
                                 "ALL_PROXY", "NO_PROXY"}) {
            m_saved.append({name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt});
            qunsetenv(name);
        }
        qputenv("http_proxy", proxy.toEncoded());
        qputenv("https_proxy", proxy.toEncoded());
        if (!noProxy.isEmpty()) {
            qputenv("no_proxy", noProxy);
        }
    }
    ~ProxyEnvironment()
    {
        for (const auto &[name, value] : m_saved) {
            if (value) {
                qputenv(name, *value);
            } else {
                qunsetenv(name);
            }
        }
    }
    ProxyEnvironment(const ProxyEnvironment &) = delete;
    ProxyEnvironment &operator=(const ProxyEnvironment &) = delete;

private:
    QList<std::pair<const char *, std::optional<QByteArray>>> m_saved;
};

} // namespace mivolk::test
