#!/usr/bin/env python3
"""Lists the users of a store stand-in folder: one "NAME 0xID" line each,
sorted by name, read from users/NAME.user records ("key=value" lines)."""
import os
import sys

sys.dont_write_bytecode = True  # no cache files beside the tests
from store_records import read_record  # noqa: E402


def main():
    users = os.path.join(sys.argv[1], "users")
    for entry in sorted(os.listdir(users)):
        if not entry.endswith(".user"):
            continue
        record = read_record(os.path.join(users, entry))
        user_id = int(record["id"], 0)
        # Individual accounts of the public universe, instance 1.
        assert user_id >> 32 == 0x01100001, hex(user_id)
        assert record["name"] == entry[:-5]
        print("%s 0x%016x" % (record["name"], user_id))


if __name__ == "__main__":
    main()
