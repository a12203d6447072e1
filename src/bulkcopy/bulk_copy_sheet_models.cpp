/*
 * Makes random record ids by filling 128 bits from Qt's global generator into a QUuid field by
 * field, then forcing the version and variant bits.
 */
#include "bulkcopy/bulk_copy_sheet_models.h"

#include <QtCore/QRandomGenerator>

#include <array>

namespace mivolk {

QUuid newRecordId()
{
    std::array<quint32, 4> words;
    QRandomGenerator::global()->fillRange(words.data(), words.size());
    // The low half of words[1] becomes data2 and its high half data3; words[2] and words[3] give
    // the eight data4 bytes, lowest byte first.
    QUuid id(words[0], quint16(words[1]), quint16(words[1] >> 16), uchar(words[2]), uchar(words[2] >> 8),
             uchar(words[2] >> 16), uchar(words[2] >> 24), uchar(words[3]), uchar(words[3] >> 8), uchar(words[3] >> 16),
             uchar(words[3] >> 24));
    id.data3 = quint16((id.data3 & 0x0fff) | 0x4000); // version 4
    id.data4[0] = uchar((id.data4[0] & 0x3f) | 0x80); // RFC 4122 variant
    return id;
}

} // namespace mivolk
