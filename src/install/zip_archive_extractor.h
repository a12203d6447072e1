#pragma once

#include <QtCore/QString>

#include <expected>
#include <stop_token>

namespace mivolk {

struct ZipArchiveError {
    // The tool's status when an entry is encrypted and it had no terminal to ask for the password on.
    static constexpr int kPasswordWantedStatus = 5;

    enum class Kind {
        processFailed,    // the tool ended with a non-zero status (`status`)
        extractionFailed, // the tool could not be started, the destination or an entry not made (`message`: why)
        unsafeEntry,      // an entry would land outside the destination, is a link leading out, or a special file
        tooLarge,         // the entries would unpack to more bytes than the limit (`size`, `limit`)
        tooManyEntries,   // the archive holds more entries than the limit (`size`: the count reached, `limit`)
        encrypted,        // an entry is encrypted: it cannot be unpacked without a password
        zip64,            // the archive has zip64 records, a format that is not unpacked here
        damaged,          // no end record where the tool looks for one, or one whose count the directory does not hold,
                          // or the tool found the archive's data broken (a CRC or inflate error, an early end, entries
                          // whose data overlap, offsets that bytes before the archive moved)
        empty,            // the archive holds no entry at all
        toolMissing,      // there is no unzip tool where it is looked for
        toolCannotList,   // the unzip tool found cannot list an archive (BusyBox's has no "-Z")
        stopped,          // a stop was requested: the tool was ended and nothing it wrote kept
        sharedPlace,      // two entries are written to one place (`message`): a file or a link where a folder is
        writtenThroughLink, // an entry is written below a link another entry makes (`message`: the link)
        nameNotUtf8,        // a name is not UTF-8, so an install cannot carry it (`message`: the entry, readable)
    };

    Kind kind = Kind::processFailed;
    int status = 0;
    QString message; // extractionFailed: why; the others that name an entry: its name
    qint64 size = 0;
    qint64 limit = 0;

    bool operator==(const ZipArchiveError &) const = default;
};

QString errorDescription(const ZipArchiveError &error);

// Unpacks a zip archive with the system's unzip tool: "/usr/bin/unzip -q -o <archive> -d <destination>", no shell,
// no options from the environment, standard input from /dev/null, output discarded (its messages read, to tell a
// failure), in a session of its own so that it has no terminal to ask for a password (and so the listing and
// counting runs below). The tool ends when the process ends, however it ends, and as
// soon as `stop` is requested. Blocking: run it on the pool.
//
// Every path is checked twice, and an archive that breaks a rule is refused whole: before the tool extracts, the
// archive's own directory, found and walked record by record where the tool reads it (an end record within the
// tool's reach from the end, no zip64 records, as many records as the end record counts, no absolute or ".." names,
// no device, pipe or socket entries, no encrypted entry, at most `maxEntries` records and `maxUnpackedBytes` declared
// in all, so a compression bomb is refused unread); then the count, names, types and encryption of the entries as
// the tool itself reads them, from its own listing ("unzip -Z", ended as soon as the count passes `maxEntries`), so
// that no layout which steers the walk hides an entry (a name is judged as the tool writes it, without the bytes it
// leaves out, and the tool itself is asked which names hold a control character, which its listing shows as "^" and
// a letter, as it shows those two characters); then what the entries really unpack to, counted in a run of
// the tool that writes nothing ("unzip -p", stopped as soon as the count passes `maxUnpackedBytes`, so headers that
// understate sizes put nothing on disk); after it extracted, what landed on disk (nothing outside the destination,
// no link leading out of it once links are followed, no special file, no more bytes than allowed). A refused or
// stopped archive leaves nothing in a destination this call made.
class ZipArchiveExtractor {
public:
    static constexpr qint64 kDefaultMaxUnpackedBytes = 100'000'000;
    static constexpr qint64 kDefaultMaxEntries = 20'000;

    QString unzipPath = QStringLiteral("/usr/bin/unzip");
    qint64 maxUnpackedBytes = kDefaultMaxUnpackedBytes;
    qint64 maxEntries = kDefaultMaxEntries;
    std::stop_token stop; // the application's quit: no unpacking holds it up

    std::expected<void, ZipArchiveError> extract(const QString &archivePath, const QString &destination) const;
};

} // namespace mivolk
