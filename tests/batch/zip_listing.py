#!/usr/bin/env python3
"""Reads a ZIP archive with Python's own zipfile module and prints what it holds as JSON:
every entry's name, flag bits, compression method, size, date, the system it was made on and its
external attributes, and whether all CRCs check out."""
import json
import sys
import zipfile


def main():
    path = sys.argv[1]
    try:
        with zipfile.ZipFile(path) as archive:
            bad = archive.testzip()
            entries = [
                {
                    "name": info.filename,
                    "flags": info.flag_bits,
                    "method": info.compress_type,
                    "size": info.file_size,
                    "date": list(info.date_time),
                    "create_system": info.create_system,
                    "external_attr": info.external_attr,
                }
                for info in archive.infolist()
            ]
    except zipfile.BadZipFile as error:
        print(json.dumps({"valid": False, "error": str(error)}))
        return 0
    print(json.dumps({"valid": True, "crc_ok": bad is None, "entries": entries}))
    return 0


if __name__ == "__main__":
    sys.exit(main())
