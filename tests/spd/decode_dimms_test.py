"""Debian's decode-dimms reads each DDR3 record of scenarios/spd as a valid
JEDEC image with the size, maker, part number and serial number that the
provider's decoders publish."""

import os
import re
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from spd_scripts import RECORDS_DIR, decoded_texts  # noqa: E402

DECODE_DIMMS = os.environ["DECODE_DIMMS"]


def decode_dimms(path):
    """decode-dimms' "name   value" lines as {name: value}."""
    out = subprocess.run([DECODE_DIMMS, "-x", str(path)], check=True,
                         capture_output=True, text=True).stdout
    fields = {}
    for line in out.splitlines():
        match = re.fullmatch(r"(\S.*?)\s{2,}(\S.*?)\s*", line)
        if match:
            fields[match[1]] = match[2]
    return fields


def gigabytes(size):
    """decode-dimms' size ("8192 MB" or "8 GB") in whole gigabytes."""
    match = re.fullmatch(r"(\d+) (MB|GB)", size)
    if not match:
        raise AssertionError(f"decode-dimms printed the size {size!r}")
    value = int(match[1])
    return value // 1024 if match[2] == "MB" else value


class DecodeDimms(unittest.TestCase):
    def ddr3_records(self):
        records = [path for path in sorted(RECORDS_DIR.glob("*.spd"))
                   if decoded_texts(path)["CustomField2"].endswith("(DDR3)")]
        self.assertTrue(records, f"no DDR3 record in {RECORDS_DIR}")
        return records

    def test_agrees_with_our_decoders(self):
        for path in self.ddr3_records():
            with self.subTest(record=path.name):
                ours = decoded_texts(path)
                theirs = decode_dimms(path)
                self.assertRegex(theirs["EEPROM CRC of bytes 0-116"],
                                 r"^OK\b")
                self.assertEqual(theirs["Fundamental Memory type"],
                                 "DDR3 SDRAM")
                self.assertEqual(f"{gigabytes(theirs['Size'])} GB",
                                 ours["CustomField1"])
                # decode-dimms prints the JEP106 name in full ("SK Hynix
                # (former Hyundai Electronics)"); ours is one of its words.
                self.assertRegex(theirs["Module Manufacturer"],
                                 r"(?i)\b" + re.escape(ours["Manufacturer"])
                                 + r"\b")
                self.assertEqual(theirs["Part Number"], ours["PartNumber"])
                self.assertEqual(theirs["Assembly Serial Number"],
                                 "0x" + ours["SerialNumber"])
                self.assertEqual(theirs["SPD Revision"], ours["Version"])


if __name__ == "__main__":
    unittest.main()
