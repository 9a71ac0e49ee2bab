#!/usr/bin/env python3
"""Writes pack archives that install must refuse into the folder given as the
only argument. Each is built with zipfile (or patched after it) so that the
stored names, modes and sizes are exactly what a hostile archive would carry.
"""
import io
import json
import os
import struct
import sys
import zipfile

GOOD_MANIFEST = json.dumps({"type": "packs", "name": "evil", "version": "2.39.0.0",
                            "description": "refused"})


def write(path, entries):
    """entries: (ZipInfo or name, bytes) in archive order."""
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for info, data in entries:
            if isinstance(info, str):
                info = zipfile.ZipInfo(info)
                info.compress_type = zipfile.ZIP_DEFLATED
                info.external_attr = 0o644 << 16
            z.writestr(info, data)


def patch_central_size(path, name, size):
    """Makes the central directory declare another uncompressed size for one
    entry (the local header keeps the true one)."""
    data = bytearray(open(path, "rb").read())
    pos = 0
    while True:
        pos = data.find(b"PK\x01\x02", pos)
        if pos < 0:
            raise SystemExit("entry %s not found" % name)
        name_len = struct.unpack_from("<H", data, pos + 28)[0]
        if data[pos + 46:pos + 46 + name_len] == name.encode():
            struct.pack_into("<I", data, pos + 24, size)
            break
        pos += 4
    open(path, "wb").write(data)


def main(out):
    os.makedirs(out, exist_ok=True)
    p = lambda n: os.path.join(out, n)

    # Names that would leave the staging folder.
    for file_name, entry in [("dotdot.opz", "../x"), ("deep-dotdot.opz", "docs/../../x"),
                             ("absolute.opz", "/x"), ("drive.opz", "C:/x"),
                             ("backslash.opz", "a\\b"),
                             # Names of the folder itself or of the one a file stands in.
                             ("dot.opz", "."), ("dot-slash.opz", "./"), ("docs-dot.opz", "docs/.")]:
        write(p(file_name), [("manifest.json", GOOD_MANIFEST), ("docs/readme.txt", "fine"),
                             (entry, "escaped")])

    # A symbolic link: unzip would make it point anywhere.
    link = zipfile.ZipInfo("docs/link")
    link.create_system = 3
    link.external_attr = (0o120777 << 16)
    write(p("symlink.opz"), [("manifest.json", GOOD_MANIFEST), (link, "../../../outside")])

    # A version that passes the version window but would make a path.
    write(p("version-path.opz"), [
        ("manifest.json", json.dumps({"type": "packs", "name": "evil", "version": "2.39.0.0/../../x"})),
        ("docs/readme.txt", "fine")])
    # Four numbers and a line feed: not four numbers.
    write(p("version-newline.opz"), [
        ("manifest.json", json.dumps({"type": "packs", "name": "evil", "version": "2.39.0.0\n"})),
        ("docs/readme.txt", "fine")])

    # A manifest above 1 MiB (valid JSON, so only its size refuses it).
    big = json.dumps({"type": "packs", "name": "evil", "version": "2.39.0.0",
                      "description": "x" * (1048576 + 16)})
    write(p("big-manifest.opz"), [("manifest.json", big)])

    # The manifest only in a subfolder.
    write(p("nested-manifest.opz"), [("evil/manifest.json", GOOD_MANIFEST), ("evil/readme.txt", "x")])

    # No entries at all.
    write(p("empty.opz"), [])

    # One entry too many.
    with zipfile.ZipFile(p("too-many.opz"), "w", zipfile.ZIP_STORED) as z:
        z.writestr("manifest.json", GOOD_MANIFEST)
        for i in range(10000):
            z.writestr("f/%05d" % i, "")

    # An entry that declares 2 GiB once extracted.
    write(p("huge.opz"), [("manifest.json", GOOD_MANIFEST), ("huge.bin", "0" * 1000)])
    patch_central_size(p("huge.opz"), "huge.bin", 0x7fffffff)

    # Two entries under the bound each, over it together (2 x 768 MiB).
    write(p("huge-total.opz"), [("manifest.json", GOOD_MANIFEST), ("a.bin", "0" * 1000), ("b.bin", "0" * 1000)])
    patch_central_size(p("huge-total.opz"), "a.bin", 0x30000000)
    patch_central_size(p("huge-total.opz"), "b.bin", 0x30000000)

    # An entry that unpacks to more bytes than it declares.
    write(p("lying-size.opz"), [("manifest.json", GOOD_MANIFEST), ("data.bin", "0" * 100000)])
    patch_central_size(p("lying-size.opz"), "data.bin", 10)

    # Not zip archives.
    open(p("not-a-zip.opz"), "w").write("this is text, not an archive\n")
    open(p("zero-bytes.opz"), "w").close()


if __name__ == "__main__":
    main(sys.argv[1])
