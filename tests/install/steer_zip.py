#!/usr/bin/env python3
"""Archives that steer a reader of the central directory, for the extractor's tests.

  entries <count> <out>        <count> empty files under owner-repo-abc123/, written by Python's zipfile
  commented <size> <out>       one skill whose archive comment is <size> bytes long, written by zipfile
  zip64-decoy <in> <out>       <in> with a zip64 end record and locator just before its end record, which say where
                               its directory really starts, while the end record's size and offset lead 76 bytes into
                               it: into the first record's comment, which holds a decoy record
  zip64-field <in> <out>       <in> with a zip64 extra field added to its first directory record
"""
import struct
import sys
import zipfile

END = struct.Struct('<IHHHHIIH')
RECORD = struct.Struct('<IHHHHHHIIIHHHHHII')


def end_record(data):
    at = data.rindex(b'PK\x05\x06')
    return at, END.unpack_from(data, at)


def directory(data):
    """The records of the directory as a list of [fields, name, extra, comment], and where it starts."""
    at, end = end_record(data)
    offset = end[6]
    records = []
    pos = offset
    for _ in range(end[4]):
        fields = list(RECORD.unpack_from(data, pos))
        pos += RECORD.size
        name = data[pos:pos + fields[10]]
        extra = data[pos + fields[10]:pos + fields[10] + fields[11]]
        comment = data[pos + fields[10] + fields[11]:pos + fields[10] + fields[11] + fields[12]]
        pos += fields[10] + fields[11] + fields[12]
        records.append([fields, name, extra, comment])
    return data[:offset], records


def pack(records):
    out = []
    for fields, name, extra, comment in records:
        fields[10], fields[11], fields[12] = len(name), len(extra), len(comment)
        out.append(RECORD.pack(*fields) + name + extra + comment)
    return b''.join(out)


def entries(count, out):
    with zipfile.ZipFile(out, 'w') as archive:
        for i in range(count):
            archive.writestr('owner-repo-abc123/f%d.md' % i, b'')


def commented(size, out):
    with zipfile.ZipFile(out, 'w') as archive:
        archive.writestr('owner-repo-abc123/SKILL.md', b'# Skill\n')
        archive.comment = b'c' * size


def zip64_decoy(source, out):
    data = open(source, 'rb').read()
    body, records = directory(data)
    fields, name, _, _ = records[0]
    # The first record loses its extra fields, so that its comment starts no later than 76 bytes in.
    decoy_name = b'owner-repo-abc123/SKILL.md'
    decoy = RECORD.pack(0x02014b50, 0x031e, 10, 0, 0, 0, 0, 0, 0, 0, len(decoy_name), 0, 0, 0, 0, 0o100644 << 16,
                        0) + decoy_name
    padding = 76 - RECORD.size - len(name)
    assert padding >= 0, 'the first name is too long for the decoy'
    records[0] = [fields, name, b'', b'\0' * padding + decoy + b'\0' * 8]
    listing = pack(records)
    count = len(records)
    zip64_end = struct.pack('<IQHHIIQQQQ', 0x06064b50, 44, 45, 45, 0, 0, count, count, len(listing), len(body))
    locator = struct.pack('<IIQI', 0x07064b50, 0, len(body) + len(listing), 1)
    end = END.pack(0x06054b50, 0, 0, count, count, len(listing), len(body), 0)
    open(out, 'wb').write(body + listing + zip64_end + locator + end)


def zip64_field(source, out):
    data = open(source, 'rb').read()
    body, records = directory(data)
    fields = records[0][0]
    records[0][2] = struct.pack('<HHQQ', 0x0001, 16, fields[9], fields[8]) + records[0][2]
    listing = pack(records)
    end = END.pack(0x06054b50, 0, 0, len(records), len(records), len(listing), len(body), 0)
    open(out, 'wb').write(body + listing + end)


if __name__ == '__main__':
    command, args = sys.argv[1], sys.argv[2:]
    if command == 'entries':
        entries(int(args[0]), args[1])
    elif command == 'commented':
        commented(int(args[0]), args[1])
    elif command == 'zip64-decoy':
        zip64_decoy(args[0], args[1])
    elif command == 'zip64-field':
        zip64_field(args[0], args[1])
    else:
        sys.exit('unknown command ' + command)
