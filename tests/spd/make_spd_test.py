"""tools/make-spd: the records it makes decode, with the provider's
decoders, to the values they were made from; it refuses values a record
cannot hold; the shipped records are what it makes of their commands."""

import os
import shlex
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from spd_scripts import (MAKE_SPD, RECORDS_DIR, decoded_texts,  # noqa: E402
                         header_texts)

DDR4_MODULE = ["--type", "DDR4", "--module", "RDIMM", "--maker", "Samsung",
               "--part-number", "M393A2K40CB2-CTD", "--serial", "01020304",
               "--size", "16", "--ranks", "1"]


def make_spd(args):
    return subprocess.run([MAKE_SPD, *args], capture_output=True, text=True)


class RoundTrip(unittest.TestCase):
    CASES = [
        (["--type", "DDR3", "--module", "UDIMM", "--maker", "Micron",
          "--part-number", "MT8JTF51264AZ-1G6", "--serial", "0a0b0c0d",
          "--size", "4", "--ranks", "1", "--device-width", "8", "--no-ecc",
          "--revision", "1.2"],
         {"Manufacturer": "Micron", "PartNumber": "MT8JTF51264AZ-1G6",
          "SerialNumber": "0A0B0C0D", "CustomField1": "4 GB",
          "CustomField2": "UDIMM (DDR3)", "Version": "1.2"}),
        (["--type", "DDR4", "--module", "LRDIMM", "--maker", "Samsung",
          "--part-number", "M386AAG40MMB-CVF", "--serial", "7FFFFFFF",
          "--size", "128", "--ranks", "2", "--dies", "4"],
         {"Manufacturer": "Samsung", "PartNumber": "M386AAG40MMB-CVF",
          "SerialNumber": "7FFFFFFF", "CustomField1": "128 GB",
          "CustomField2": "LRDIMM (DDR4)", "Version": "1.1"}),
        (["--type", "DDR4", "--module", "72b-SO-RDIMM", "--maker", "2:0x98",
          "--part-number", "KSM26SED8/16HD", "--serial", "C0FFEE00",
          "--size", "8", "--ranks", "1", "--device-width", "8",
          "--revision", "1.3"],
         {"Manufacturer": "Kingston", "PartNumber": "KSM26SED8/16HD",
          "SerialNumber": "C0FFEE00", "CustomField1": "8 GB",
          "CustomField2": "72b-SO-RDIMM (DDR4)", "Version": "1.3"}),
        (["--type", "DDR4", "--module", "UDIMM", "--maker", "Hynix",
          "--part-number", "HMA425U6AFR6N-TF", "--serial", "00000001",
          "--size", "2", "--ranks", "1", "--device-width", "16",
          "--no-ecc", "--revision", "1.0"],
         {"Manufacturer": "Hynix", "PartNumber": "HMA425U6AFR6N-TF",
          "SerialNumber": "00000001", "CustomField1": "2 GB",
          "CustomField2": "UDIMM (DDR4)", "Version": "1.0"}),
        (["--type", "AEP", "--module", "FET-SWITCHES", "--maker", "1:0x01",
          "--part-number", "NMA1XXD512GPS", "--serial", "DEADBEEF",
          "--size", "512"],
         {"Manufacturer": "Manufacturer: 0100h",
          "PartNumber": "NMA1XXD512GPS", "SerialNumber": "DEADBEEF",
          "CustomField1": "512 GB", "CustomField2": "FET-SWITCHES (AEP)",
          "Version": "1.1"}),
    ]

    def test_records_decode_to_their_values(self):
        with tempfile.TemporaryDirectory() as scratch:
            for args, expected in self.CASES:
                with self.subTest(args=shlex.join(args)):
                    path = os.path.join(scratch, "module.spd")
                    made = make_spd([*args, "-o", path])
                    self.assertEqual(made.returncode, 0, made.stderr)
                    self.assertEqual(decoded_texts(path), expected)
                    self.assertEqual(header_texts(path), expected)

    def test_shipped_records_are_made_by_their_command(self):
        records = sorted(RECORDS_DIR.glob("*.spd"))
        self.assertGreaterEqual(len(records), 4)
        for path in records:
            with self.subTest(record=path.name):
                text = path.read_text()
                prefix = "# Made by: tools/make-spd "
                command = [line[len(prefix):] for line in text.splitlines()
                           if line.startswith(prefix)]
                self.assertEqual(len(command), 1)
                made = make_spd(shlex.split(command[0]))
                self.assertEqual(made.returncode, 0, made.stderr)
                self.assertEqual(made.stdout, text)


class MakerNames(unittest.TestCase):
    # how a maker is written, the decoder's name it is
    CASES = [
        ("samsung", "Samsung"),
        ("SAMSUNG Electronics", "Samsung"),
        ("SK hynix", "Hynix"),
        ("sk-Hynix Inc.", "Hynix"),
        ("Micron Technology, Inc.", "Micron"),
        ("Texas Instruments", "TI"),
        ("Integrated Device Technology", "IDT"),
    ]

    def test_makers_in_any_case_and_their_own_spellings(self):
        for spelling, name in self.CASES:
            args = list(DDR4_MODULE)
            args[args.index("--maker") + 1] = spelling
            with self.subTest(spelling):
                made = make_spd(args)
                self.assertEqual(made.returncode, 0, made.stderr)
                self.assertIn(f"\n# Manufacturer: {name}\n", made.stdout)


class Refusals(unittest.TestCase):
    # (what changes in DDR4_MODULE, what the error must say)
    CASES = [
        ({"--size": "48"}, "48 GB cannot be made of 1 rank(s)"),
        ({"--maker": "Acme"}, "unknown maker 'Acme'"),
        ({"--maker": "1:0xCF"}, "0xcf is not a valid code"),
        ({"--maker": "0:0xCE"}, "bank 0 is not between 1 and 128"),
        ({"--serial": "12345"}, "'12345' is not 8 hexadecimal digits"),
        ({"--type": "DDR3", "--part-number": "HMT41GR7AFR4C-PBXYZ"},
         "longer than the 18 characters of a DDR3 record"),
        ({"--part-number": "M393A2K40CB2-CTD "}, "without leading or"),
        ({"--revision": "1.16"}, "'1.16' is not MAJOR.MINOR"),
        ({"--module": "Micro-DIMM"}, "'Micro-DIMM' does not exist for DDR4"),
        ({"--type": "AEP", "--size": "64", "--ranks": "4"},
         "AEP module holds 128, 256, 512 or 1024 GB, not 64"),
        ({"--ranks": "5"}, "1 to 4 package ranks, not 5"),
    ]

    def test_refuses_what_a_record_cannot_hold(self):
        for change, message in self.CASES:
            args = list(DDR4_MODULE)
            for option, value in change.items():
                if option in args:
                    args[args.index(option) + 1] = value
                else:
                    args += [option, value]
            with self.subTest(args=shlex.join(args)):
                made = make_spd(args)
                self.assertEqual(made.returncode, 1)
                self.assertEqual(made.stdout, "")
                self.assertTrue(made.stderr.startswith("make-spd: "),
                                made.stderr)
                self.assertIn(message, made.stderr)

    def test_an_output_file_in_a_missing_folder(self):
        with tempfile.TemporaryDirectory() as scratch:
            folder = os.path.join(scratch, "missing")
            output = os.path.join(folder, "module.spd")
            made = make_spd([*DDR4_MODULE, "-o", output])
        self.assertEqual((made.returncode, made.stdout, made.stderr),
                         (1, "", f"make-spd: cannot write {output}: the "
                          f"folder {folder} does not exist\n"))

    def test_makes_the_unchanged_module(self):
        made = make_spd(DDR4_MODULE)
        self.assertEqual(made.returncode, 0, made.stderr)
        self.assertIn("# CustomField1: 16 GB\n", made.stdout)


if __name__ == "__main__":
    unittest.main()
