#pragma once

#include <QtCore/QString>

class QHostAddress;

namespace mivolk {

// True for a loopback, unspecified, link-local, private (RFC 1918) or unique-local address, including an IPv4 one
// written inside IPv6 (::ffff:127.0.0.1, ::127.0.0.1).
bool isPrivateNetworkAddress(const QHostAddress &address);

// True when the host text names such an address or the local machine however it is written: any letter case,
// trailing dots, square brackets, "localhost" and its subdomains. Names are not resolved here.
bool isPrivateNetworkHost(const QString &host);

} // namespace mivolk
