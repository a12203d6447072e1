#!/usr/bin/env python3
"""Archives that steer a reader of the central directory, for the extractor's tests.

  entries <count> <out>        <count> empty files under owner-repo-abc123/, written by Python's zipfile
  commented <size> <out>       one skill whose archive comment is <size> bytes long, written by zipfile
  zip64-decoy <in> <out>       <in> with a zip64 end record and locator just before its end record, which say where
                               its directory really starts, while the end record's size and offset lead 76 bytes into
                               it: into the first record's comment, which holds a decoy record
  zip64-field <in> <out>       <in> with a zip64 extra field added to its first directory record
  cut-end <in> <out>           <in> with an end record that counts its last directory record alone, then bytes up to
                               8 bytes past a multiple of 8 KiB, the last 21 of them an end record one byte short of
                               whole that counts the directory as it is
  comment <size> <in> <out>    <in> with an archive comment of <size> bytes
  prefix <in> <out>            <in> after a small program, its offsets not moved
  trailing <size> <in> <out>   <in> followed by <size> bytes that hold no record
  unicode-path <out>           a skill whose second file has a Unicode Path field naming ../escaped.md, by zipfile
  raw <out> <how>:<hex>...     one small file for each name, given in hex and stored byte for byte, as <how> says:
                               unix or fat, the system that made it (the tool converts a name made on MS-DOS from
                               its code page); utf8, the flag that marks a name as UTF-8 set; unicode, in a Unicode
                               Path field over the name top/<n>.field
  batch                        the commands above, one a line on standard input, arguments split at tabs
"""
import struct
import sys
import zipfile
import zlib

END = struct.Struct('<IHHHHIIH')
RECORD = struct.Struct('<IHHHHHHIIIHHHHHII')
LOCAL = struct.Struct('<IHHHHHIIIHH')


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


def cut_end(source, out):
    data = open(source, 'rb').read()
    body, records = directory(data)
    listing = pack(records)
    last = pack(records[-1:])
    decoy = END.pack(0x06054b50, 0, 0, 1, 1, len(last), len(body) + len(listing) - len(last), 0)
    head = body + listing + decoy
    # The tool reads the last partial 8 KiB block only when it can hold a whole record, and looks for the signature in
    # the whole block before it, so a record 21 bytes from the end, 8 bytes past the block, is found but not whole.
    padding = (8 - len(head) - 21) % 8192
    if len(head) + padding + 21 <= 8192:
        padding += 8192
    head += b'\0' * padding
    count = len(records) % 0x10000
    cut = END.pack(0x06054b50, 0, 0, count, count, len(head) - len(body), len(body), 0)[:21]
    assert len(head + cut) > 8192 and len(head + cut) % 8192 == 8
    open(out, 'wb').write(head + cut)


def comment(size, source, out):
    data = open(source, 'rb').read()
    at, end = end_record(data)
    open(out, 'wb').write(data[:at] + END.pack(*end[:7], size) + b'c' * size)


def prefix(source, out):
    open(out, 'wb').write(b'#!/bin/sh\nexit 0\n' + open(source, 'rb').read())


def trailing(size, source, out):
    open(out, 'wb').write(open(source, 'rb').read() + b'x' * size)


def unicode_path(out):
    with zipfile.ZipFile(out, 'w') as archive:
        archive.writestr('owner-repo-abc123/SKILL.md', b'# Skill\n')
        name = 'owner-repo-abc123/notes.md'
        info = zipfile.ZipInfo(name)
        field = struct.pack('<BI', 1, zlib.crc32(name.encode())) + b'../escaped.md'
        info.extra = struct.pack('<HH', 0x7075, len(field)) + field
        archive.writestr(info, b'notes\n')


def raw(out, names):
    body = b''
    records = []
    for number, spec in enumerate(names):
        how, name = spec.split(':')
        name = bytes.fromhex(name)
        extra = b''
        if how == 'unicode':
            field = struct.pack('<BI', 1, zlib.crc32(b'top/%d.field' % number)) + name
            name = b'top/%d.field' % number
            extra = struct.pack('<HH', 0x7075, len(field)) + field
        flags = 0x800 if how == 'utf8' else 0
        system = 0 if how == 'fat' else 3
        data = b'x'
        crc = zlib.crc32(data)
        # 1980-01-01, 00:00
        local = LOCAL.pack(0x04034b50, 20, flags, 0, 0, 0x21, crc, len(data), len(data), len(name), len(extra))
        records.append([[0x02014b50, system << 8 | 30, 20, flags, 0, 0, 0x21, crc, len(data), len(data), 0, 0, 0, 0, 0,
                         0o100644 << 16 if system == 3 else 0, len(body)], name, extra, b''])
        body += local + name + extra + data
    listing = pack(records)
    end = END.pack(0x06054b50, 0, 0, len(records), len(records), len(listing), len(body), 0)
    open(out, 'wb').write(body + listing + end)


def run(command, args):
    if command == 'entries':
        entries(int(args[0]), args[1])
    elif command == 'commented':
        commented(int(args[0]), args[1])
    elif command == 'zip64-decoy':
        zip64_decoy(args[0], args[1])
    elif command == 'zip64-field':
        zip64_field(args[0], args[1])
    elif command == 'cut-end':
        cut_end(args[0], args[1])
    elif command == 'comment':
        comment(int(args[0]), args[1], args[2])
    elif command == 'prefix':
        prefix(args[0], args[1])
    elif command == 'trailing':
        trailing(int(args[0]), args[1], args[2])
    elif command == 'unicode-path':
        unicode_path(args[0])
    elif command == 'raw':
        raw(args[0], args[1:])
    else:
        sys.exit('unknown command ' + command)


if __name__ == '__main__':
    if sys.argv[1] == 'batch':
        for line in sys.stdin.read().splitlines():
            words = line.split('\t')
            run(words[0], words[1:])
    else:
        run(sys.argv[1], sys.argv[2:])
