/*
 * Decides whether an address or a host text is local or private: IPv4 by prefix, IPv6 by its own
 * ranges or by the IPv4 address it embeds, and host text only after normalizing it.
 */
#include "base/private_address.h"

#include <QtNetwork/QHostAddress>

namespace mivolk {

namespace {

bool isPrivateIPv4(quint32 ip)
{
    // Compares only the top bits: for a /12 both sides are shifted right by 20, and the remaining
    // 12 bits must agree.
    const auto inNet = [ip](quint32 net, int bits) { return (ip >> (32 - bits)) == (net >> (32 - bits)); };
    return inNet(0x00000000, 8)      // 0.0.0.0/8, "this network"
           || inNet(0x7f000000, 8)   // loopback
           || inNet(0x0a000000, 8)   // private
           || inNet(0xac100000, 12)  // private
           || inNet(0xc0a80000, 16)  // private
           || inNet(0xa9fe0000, 16); // link-local
}

} // namespace

bool isPrivateNetworkAddress(const QHostAddress &address)
{
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        return isPrivateIPv4(address.toIPv4Address());
    }
    if (address.protocol() != QAbstractSocket::IPv6Protocol) {
        return false;
    }
    const Q_IPV6ADDR ip = address.toIPv6Address();
    // When bytes 0 to 9 are zero, bytes 10 and 11 decide whether the last four bytes hold an IPv4
    // address.
    bool upperZero = true; // the first 80 bits
    for (int i = 0; i < 10; ++i) {
        upperZero = upperZero && ip[i] == 0;
    }
    const quint32 low32 = (quint32(ip[12]) << 24) | (quint32(ip[13]) << 16) | (quint32(ip[14]) << 8) | ip[15];
    if (upperZero && ip[10] == 0xff && ip[11] == 0xff) {
        return isPrivateIPv4(low32); // IPv4-mapped
    }
    if (upperZero && ip[10] == 0 && ip[11] == 0) {
        // Low values 0 and 1 are "::" and "::1".
        return low32 <= 1 || isPrivateIPv4(low32); // unspecified, loopback, IPv4-compatible
    }
    return (ip[0] & 0xfe) == 0xfc                        // unique local fc00::/7
           || (ip[0] == 0xfe && (ip[1] & 0xc0) == 0x80)  // link-local fe80::/10
           || (ip[0] == 0xfe && (ip[1] & 0xc0) == 0xc0); // old site-local fec0::/10
}

bool isPrivateNetworkHost(const QString &host)
{
    QString text = host.trimmed().toLower();
    if (text.startsWith(QLatin1Char('[')) && text.endsWith(QLatin1Char(']'))) {
        text = text.mid(1, text.size() - 2);
    }
    // Chops every trailing dot, so "localhost." and "localhost.." both match below.
    while (text.endsWith(QLatin1Char('.'))) {
        text.chop(1);
    }
    if (text == QLatin1String("localhost") || text.endsWith(QLatin1String(".localhost"))) {
        return true;
    }
    QHostAddress address;
    // A name that is no address literal fails setAddress and counts as not private, since nothing
    // is resolved.
    return address.setAddress(text) && isPrivateNetworkAddress(address);
}

} // namespace mivolk
