"""Records of the store stand-in's folder: "key=value" lines, one record a file."""


def read_record(path):
    record = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            key, sep, value = line.rstrip("\n").partition("=")
            if sep:
                record[key] = value
    return record
