"""tools/host-boot's scenario reader: each line becomes the request bytes
that its command's record layout asks for, and expectations and settings
read back as written."""

import errno
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "..", "tools"))
from host_boot.scenario import Expectation, ScenarioError, parse_file  # noqa: E402


class ScenarioFiles(unittest.TestCase):
    def setUp(self):
        self.directory = tempfile.TemporaryDirectory()
        self.addCleanup(self.directory.cleanup)

    def write(self, name, text):
        path = os.path.join(self.directory.name, name)
        with open(path, "w", encoding="utf-8") as file:
            file.write(text)
        return path

    def spd(self, name, size):
        lines = [f"{offset:02x}: " + " ".join(f"{(offset + i) & 0xff:02x}" for i in
                                              range(min(16, size - offset)))
                 for offset in range(0, size, 16)]
        return self.write(name, "# Manufacturer: Test\n" + "\n".join(lines) + "\n")

    def parse(self, text):
        return parse_file(self.write("test.scenario", text))


class Requests(ScenarioFiles):
    # line, command, data (hex) of the request it makes
    CASES = [
        ("begin", 0x76, "00"),
        ("end", 0x76, "01"),
        ("pci vendor=0x10de device=0x1eb8 subvendor=0x10de subdevice=0x12a2 port=1A "
         "speed=gen3 width=x16", 0x7B, "10de1eb8 10de12a2 01 03 10 000000"),
        ("pci vendor=0x8086 device=0x1572 subvendor=0x8086 subdevice=0x0001 port=3B "
         "speed=down width=down", 0x7B, "80861572 80860001 0a 00 00 000000"),
        ('disk port=ssata model="AB" size="1T"', 0x7F, "01 02 4142 02 3154 000000"),
        ('disk port=sata model="KELVO SSD 960" size="960GB"', 0x7F,
         "00 0d 4b454c564f2053534420393630 05 3936304742"),
        ("cpu cores=24", 0x7C, "01 18"),
        ("cpu microcode=0x020000a5", 0x7C, "02 a5000002"),
        ('cpu signature="0x50657"', 0x7C, "00 30783530363537"),
        ('cpu sku-number="6338"', 0x7C, "03 36333338"),
        ('cpu sku-revision="M1"', 0x7C, "04 4d31"),
        ('cpu pch-name="C621"', 0x7C, "05 43363231"),
        ('cpu pch-stepping="B1"', 0x7C, "06 4231"),
        ("memory-error dimm=2 severity=warning major=0xeb minor=2", 0x78,
         "01 01 01 eb 02 01 00 00 00 00"),
        ("memory-error dimm=3 severity=critical major=88 minor=255 type=5", 0x78,
         "05 02 01 58 ff 01 00 01 00 00"),
        ("pci-error slot=0 severity=critical", 0x78, "08 02 01 00 00 06 00 00 00 00"),
        ("pci-error slot=1 severity=info type=9", 0x78, "09 00 01 00 00 04 00 00 00 00"),
        ("bios-event cmos-checksum=ok", 0x7A, "00 00"),
        ("bios-event cmos-checksum=failed", 0x7A, "00 01"),
        ("tpm state=functional", 0x80, "00"),
        ("tpm state=hidden", 0x80, "03"),
        ("intrusion", 0x79, "01"),
        ("intrusion-query", 0x7E, ""),
        ("firmware component=bmc", 0x7D, "00"),
        ("firmware component=cpld", 0x7D, "01"),
        ("host-wifi", 0xA0, ""),
        ("raw 0x3a 0x7d 1", 0x7D, "01"),
        ("raw 3a 81", 0x81, ""),
    ]

    def test_each_line_makes_its_record(self):
        for line, command, data in self.CASES:
            with self.subTest(line):
                request, = self.parse(line + "\n").requests
                self.assertEqual((request.command, request.data.hex()),
                                 (command, data.replace(" ", "")))

    def test_dimm_sends_its_position_and_as_much_spd_as_fits(self):
        self.spd("short.spd", 192)
        self.spd("long.spd", 512)
        first, second = self.parse("dimm slot=1 spd=short.spd\n"
                                   "dimm slot=2 spd=long.spd\n").requests
        self.assertEqual(first.data, bytes([0, 1, 0]) + bytes(range(192)))
        self.assertEqual(second.data, bytes([1, 0, 0]) + bytes(i & 0xFF for i in range(251)))

    def test_quotes_comments_and_escapes(self):
        request, = self.parse('disk port=sata model="a \\"b\\" \\\\ #c" size="1" # note\n'
                              ).requests
        self.assertEqual(request.data[2:2 + request.data[1]], b'a "b" \\ #c')


class Expectations(ScenarioFiles):
    CASES = [
        ("begin", Expectation(0x00, None)),
        ("begin => ok", Expectation(0x00, None)),
        ("begin => 0xC9", Expectation(0xC9, None)),
        ("begin => c1", Expectation(0xC1, None)),
        ("begin => reply", Expectation(0x00, b"")),
        ('host-wifi => reply 02 "ab" 0 "" 0x1', Expectation(0x00, b"\x02ab\x00\x01")),
    ]

    def test_expectations(self):
        for line, expected in self.CASES:
            with self.subTest(line):
                self.assertEqual(self.parse(line + "\n").requests[0].expect, expected)

    def test_an_expectation_holds_only_for_its_answer(self):
        code_only, reply = Expectation(0xC9), Expectation(0x00, b"\x01")
        self.assertTrue(code_only.held_by(0xC9, b""))
        self.assertFalse(code_only.held_by(0x00, b""))
        self.assertTrue(reply.held_by(0x00, b"\x01"))
        self.assertFalse(reply.held_by(0x00, b"\x01\x02"))


class Settings(ScenarioFiles):
    def test_settings_read_back(self):
        scenario = self.parse('setting tpm-policy ignore\n'
                              'setting intrusion-action prevent-boot\n'
                              'setting intrusion-clear pending\n'
                              'setting host-wifi ssid="Lab 2" key="k" security="WPA3"\n'
                              'begin\n')
        self.assertEqual([(s.line, s.name, s.values) for s in scenario.settings], [
            (1, "tpm-policy", {"enforcing": False}),
            (2, "intrusion-action", {"action": "PreventBoot"}),
            (3, "intrusion-clear", {"pending": True}),
            (4, "host-wifi", {"ssid": "Lab 2", "key": "k", "security": "WPA3"})])


class Faults(ScenarioFiles):
    # line 2 of a scenario, the fault reported for it
    CASES = [
        ("dimm slot=0", "dimm: missing field 'spd'"),
        ("tpm state=hidden state=hidden", "tpm: field 'state' given twice"),
        ("cpu cores=8 microcode=1", "cpu: give exactly one parameter a line "
         "(cores, microcode, signature, sku-number, sku-revision, pch-name, pch-stepping)"),
        ("cpu cores=0", "cores must be 1-255, not 0"),
        ('disk port=sata model="" size="' + "9" * 30 + '"', "size is 30 bytes, at most 29 fit"),
        ("raw 0x3b 0x01", "raw: network function must be 0x3a, not 0x3b"),
        ("raw 0x3a " + "0 " * 256, "raw: 255 data bytes, ipmitool sends at most 254"),
        ("raw 0x3a 0x7d 0x100", "bad hex byte '0x100'"),
        ("setting tpm-policy on", "tpm-policy must be one of enforcing, ignore, not 'on'"),
        ("setting tpm-policy enforcing => ok", "a setting has no answer to expect"),
        ("intrusion now", "intrusion: expected name=value, got 'now'"),
        ("=> ok", "=> with no request before it"),
        ("order boot", "order: the one order a file can ask for is 'order as-written', "
         "not 'order boot'"),
        ("order as-written => ok", "order: the one order a file can ask for is "
         "'order as-written', not 'order as-written => ok'"),
        ("dimm slot=0 spd=short.spd", "SPD file '{dir}/short.spd' holds 181 bytes, "
         "the decoders read 182"),
        ("dimm slot=0 spd=gap.spd", "SPD file {dir}/gap.spd:3: offset 20 does not follow on "
         "from 10"),
        ("reboot now", "unknown command 'reboot' (commands: begin, dimm, pci, disk, cpu, "
         "memory-error, pci-error, bios-event, tpm, intrusion, intrusion-query, firmware, "
         "host-wifi, end, raw, setting)"),
        # Numbers without 0x: identifiers are hexadecimal only, other numbers
        # decimal unless 0x says otherwise.
        ("pci vendor=8086 device=0x1572 subvendor=0x8086 subdevice=0x0001 port=2A "
         "speed=gen3 width=x8", "vendor is written in hexadecimal with 0x, e.g. 0x8086, "
         "not '8086'"),
        ("cpu microcode=05003303", "microcode is written in hexadecimal with 0x, "
         "e.g. 0x05003303, not '05003303'"),
        ("memory-error dimm=1 severity=warning major=eb minor=2",
         "major must be a number (hexadecimal needs 0x, e.g. 0xeb), not 'eb'"),
        ("cpu cores=08", "cores must be a number (decimal without leading zeros, or "
         "hexadecimal with 0x), not '08'"),
        ("cpu cores=many", "cores must be a number (decimal, or hexadecimal with 0x), "
         "not 'many'"),
    ]

    def test_each_fault_names_file_and_line(self):
        self.spd("short.spd", 181)
        self.write("gap.spd", "# gap\n00: " + "00 " * 16 + "\n20: 00\n")
        for line, fault in self.CASES:
            with self.subTest(line):
                path = self.write("bad.scenario", f"begin\n{line}\nend\n")
                with self.assertRaises(ScenarioError) as raised:
                    parse_file(path)
                self.assertEqual(str(raised.exception),
                                 f"{path}:2: " + fault.format(dir=self.directory.name))


class Files(ScenarioFiles):
    def test_a_file_that_cannot_be_read_names_it_and_no_line(self):
        for path, cause in [(os.path.join(self.directory.name, "missing.scenario"),
                             errno.ENOENT), (self.directory.name, errno.EISDIR)]:
            with self.subTest(path), self.assertRaises(ScenarioError) as raised:
                parse_file(path)
            self.assertEqual((raised.exception.path, raised.exception.cause.errno),
                             (path, cause))
            self.assertEqual(str(raised.exception), f"{path}: cannot be read")

    def test_an_empty_file_has_no_request(self):
        path = self.write("empty.scenario", "# nothing\n")
        with self.assertRaises(ScenarioError) as raised:
            parse_file(path)
        self.assertEqual(str(raised.exception), f"{path}: no request in the scenario")

    def test_a_scenario_through_a_pipe_finds_its_spd_files_from_the_current_folder(self):
        self.spd("module.spd", 192)
        read_end, write_end = os.pipe()
        self.addCleanup(os.close, read_end)
        os.write(write_end, b"dimm slot=0 spd=module.spd\n")
        os.close(write_end)
        here = os.getcwd()
        os.chdir(self.directory.name)
        self.addCleanup(os.chdir, here)
        request, = parse_file(f"/dev/fd/{read_end}").requests
        self.assertEqual(request.data, bytes([0, 0, 0]) + bytes(range(192)))


class BootOrder(ScenarioFiles):
    def test_phases_in_boot_order_and_file_order_within(self):
        scenario = self.parse("end\nhost-wifi\nfirmware component=bmc\nraw 0x3a 0x76\n"
                              "raw 0x3a 0x7b 0\ncpu cores=2\ntpm state=functional\n")
        self.assertEqual([(r.line, r.phase) for r in scenario.in_boot_order()], [
            (4, "begin"), (5, "devices"), (6, "devices"), (7, "tpm"), (2, "queries"),
            (3, "queries"), (1, "end")])

    def test_order_as_written_keeps_the_file_order_wherever_it_stands(self):
        scenario = self.parse("end\nhost-wifi\norder as-written  # as captured\nbegin\n"
                              "cpu cores=2\n")
        self.assertEqual([r.line for r in scenario.in_sending_order()], [1, 2, 4, 5])
        self.assertEqual([r.line for r in self.parse("end\nbegin\n").in_sending_order()],
                         [2, 1])

    def test_order_given_twice(self):
        path = self.write("twice.scenario", "order as-written\nbegin\norder as-written\n")
        with self.assertRaises(ScenarioError) as raised:
            parse_file(path)
        self.assertEqual(str(raised.exception), f"{path}:3: order given twice")


if __name__ == "__main__":
    unittest.main()
