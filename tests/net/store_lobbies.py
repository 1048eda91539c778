#!/usr/bin/env python3
"""Lists the lobbies of a store stand-in folder, oldest first: a line
"lobby 0xID type=T max=M members=N" for each, then its lobby data as
"data KEY=VALUE" lines sorted by key, read from lobbies/ID.lobby records
(keys and values with '%', '=' and control bytes written as %XX)."""
import os
import sys
import urllib.parse

sys.dont_write_bytecode = True  # no cache files beside the tests
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from store_records import read_record  # noqa: E402


def main():
    folder = os.path.join(sys.argv[1], "lobbies")
    for entry in sorted(os.listdir(folder)):
        if not entry.endswith(".lobby"):
            continue
        record = read_record(os.path.join(folder, entry))
        lobby_id = int(record["id"], 0)
        # Chat accounts (type 8) of the public universe with the lobby flag.
        assert lobby_id >> 52 == 0x018, hex(lobby_id)
        members = [m for m in record.get("members", "").split(",") if m]
        print("lobby 0x%016x type=%s max=%s members=%d" % (lobby_id, record["type"], record["max"], len(members)))
        data = {urllib.parse.unquote(k[5:]): urllib.parse.unquote(v)
                for k, v in record.items() if k.startswith("data.")}
        for key in sorted(data):
            print("data %s=%s" % (key, data[key]))


if __name__ == "__main__":
    main()
