"""What the SPD record tests share: the tools they run and the texts of a
record as the provider's decoders give them."""

import os
import pathlib
import subprocess

SPD_TEXTS = os.environ["SPD_TEXTS"]
MAKE_SPD = os.environ["MAKE_SPD"]
RECORDS_DIR = pathlib.Path(os.environ["SPD_RECORDS_DIR"])

PROPERTIES = ("Manufacturer", "PartNumber", "SerialNumber", "CustomField1",
              "CustomField2", "Version")


def decoded_texts(path):
    """{property: text} of the record in `path`, from spd_texts."""
    out = subprocess.run([SPD_TEXTS, str(path)], check=True,
                         capture_output=True, text=True).stdout
    texts = dict(line.split(": ", 1) for line in out.splitlines())
    if tuple(texts) != PROPERTIES:
        raise AssertionError(f"spd_texts printed {out!r}")
    return texts


def header_texts(path):
    """{property: text} of the last comment lines of a record file."""
    comments = [line[2:] for line in pathlib.Path(path).read_text()
                .splitlines() if line.startswith("# ")]
    tail = comments[-len(PROPERTIES):]
    return dict(line.split(": ", 1) for line in tail)
