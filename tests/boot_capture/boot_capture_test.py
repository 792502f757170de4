"""tools/boot-capture: captures built message by message, in either byte
order of the pcapng section and of the D-Bus messages, each turned into the
scenario it must give; and what it does with files that are no capture."""

import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
TOOLS = os.path.join(HERE, "..", "..", "tools")
sys.path[:0] = [HERE, TOOLS]
from captures import (METHOD_CALL, METHOD_RETURN, SIGNAL, error, execute,  # noqa: E402
                      message, pcap, pcapng, reply)
from host_boot.scenario import parse_file  # noqa: E402

# Names as on a BMC: the host channel's bridge, the IPMI daemon, the
# settings service, a chatty neighbour.
BRIDGE, IPMID, SETTINGS, OTHER = ":1.42", ":1.7", ":1.3", ":1.99"
BYTE_ORDERS = [("<", "<"), (">", ">"), ("<", ">"), (">", "<")]  # section, messages
TPM = ("/xyz/openbmc_project/control/host0/TPMEnable", "xyz.openbmc_project.Control.TPM.Policy")
INTRUSION = ("/xyz/openbmc_project/Chassis/Intrusion", "xyz.openbmc_project.Chassis.Intrusion")
WIFI = ("/xyz/openbmc_project/control/network/hostwificonf",
        "xyz.openbmc_project.Network.WifiConf")


class Boot:
    """The messages of a boot: each request with its answer, serials as
    the bus would number them."""

    def __init__(self, order):
        self.order, self.messages, self.serial = order, [], 100

    def next_serial(self):
        self.serial += 1
        return self.serial

    def request(self, command, data, code=0, answer=b"", netfn=0x3A, options=None):
        serial = self.next_serial()
        self.messages.append(execute(serial, BRIDGE, command, bytes(data), netfn, self.order,
                                     options=options))
        self.messages.append(reply(self.next_serial(), serial, IPMID, BRIDGE, command, code,
                                   bytes(answer), netfn, self.order))

    def unanswered(self, command, data):
        self.messages.append(execute(self.next_serial(), BRIDGE, command, bytes(data),
                                     order=self.order))

    def failed(self, command, data, name, text):
        serial = self.next_serial()
        self.messages.append(execute(serial, BRIDGE, command, bytes(data), order=self.order))
        self.messages.append(error(self.next_serial(), serial, IPMID, BRIDGE, name, text,
                                   self.order))

    def read_setting(self, where, properties):
        serial = self.next_serial()
        self.messages.append(message(
            METHOD_CALL, serial, "s", (where[1],), self.order, path=where[0],
            interface="org.freedesktop.DBus.Properties", member="GetAll",
            destination="xyz.openbmc_project.Settings", sender=IPMID))
        self.messages.append(message(METHOD_RETURN, self.next_serial(), "a{sv}", (properties,),
                                     self.order, reply_serial=serial, destination=IPMID,
                                     sender=SETTINGS))

    def setting_changed(self, where, properties):
        self.messages.append(message(
            SIGNAL, self.next_serial(), "sa{sv}as", (where[1], properties, []), self.order,
            path=where[0], interface="org.freedesktop.DBus.Properties",
            member="PropertiesChanged", sender=SETTINGS))

    def chatter(self):
        """Traffic of other services, as a BMC has plenty of."""
        self.messages.append(message(SIGNAL, self.next_serial(), "sa{sv}as", (
            "xyz.openbmc_project.Sensor.Value", {"Value": ("d", 41.5)}, []), self.order,
            path="/xyz/openbmc_project/sensors/temperature/cpu0",
            interface="org.freedesktop.DBus.Properties", member="PropertiesChanged",
            sender=OTHER))


class Converting(unittest.TestCase):
    def setUp(self):
        directory = tempfile.TemporaryDirectory()
        self.addCleanup(directory.cleanup)
        self.directory = directory.name

    def convert(self, capture):
        """Runs the tool on the capture's bytes: (exit status, stderr, the
        scenario's lines after its header or None)."""
        path = os.path.join(self.directory, "boot.pcap")
        with open(path, "wb") as file:
            file.write(capture)
        output = os.path.join(self.directory, "boot.scenario")
        done = subprocess.run([sys.executable, os.path.join(TOOLS, "boot-capture"), path, "-o",
                               output], capture_output=True, text=True, check=False)
        if not os.path.exists(output):
            return done.returncode, done.stderr, None
        with open(output, encoding="utf-8") as file:
            header, _, body = file.read().partition("order as-written\n\n")
        self.header = header
        return done.returncode, done.stderr, body.splitlines()

    def each_byte_order(self, build, expected, status=0):
        for section, order in BYTE_ORDERS:
            with self.subTest(section=section, messages=order):
                boot = Boot(order)
                build(boot)
                code, stderr, lines = self.convert(pcapng(boot.messages, section))
                self.assertEqual((code, lines), (status, expected), stderr)


class Requests(Converting):
    # name, the boot, the scenario lines it gives
    CASES = [
        ("answered, with and without reply bytes",
         lambda boot: (boot.request(0x76, [0]), boot.request(0x7E, [], answer=[0, 2])),
         ["begin => reply", "intrusion-query => reply 00 02"]),
        ("a malformed request",
         lambda boot: boot.request(0x77, [2, 0, 0, 0x23], code=0xC9),
         ["raw 0x3a 0x77 0x02 0x00 0x00 0x23 => 0xc9"]),
        ("an answer with an error code",
         lambda boot: boot.request(0x80, [1], code=0xFF),
         ["tpm state=not-present => 0xff"]),
        ("a D-Bus error reply",
         lambda boot: boot.failed(0x7C, [1, 24], "org.freedesktop.DBus.Error.NoReply",
                                  "Method call timed out"),
         ['# answered with the D-Bus error org.freedesktop.DBus.Error.NoReply "Method call '
          'timed out": cpu cores=24']),
        ("an unanswered call",
         lambda boot: (boot.unanswered(0x76, [1]), boot.request(0x7A, [0, 1])),
         ["# no answer in the capture: end", "bios-event cmos-checksum=failed => reply"]),
        ("another network function's traffic and other services' messages",
         lambda boot: (boot.request(0x01, [], netfn=0x06, answer=[0x20, 0x01]), boot.chatter(),
                       boot.request(0x79, [1]), boot.chatter()),
         ["intrusion => reply"]),
        ("a request longer than ipmitool sends",
         lambda boot: boot.request(0x7F, [0] * 255, code=0xC9),
         ["# 255 data bytes, more than ipmitool sends (254): raw 0x3a 0x7f" + " 0x00" * 255]),
        ("a LAN session's request, refused for its privilege or not",
         lambda boot: (boot.request(0x80, [0], code=0xD4, options={"privilege": ("i", 2)}),
                       boot.request(0x76, [0], options={"privilege": ("i", 2)}),
                       boot.request(0x80, [0], code=0xD4, options={"privilege": ("i", 4)})),
         ["# refused (0xd4) to a session of privilege 2, which the replay does not have: "
          "tpm state=functional", "begin => reply", "tpm state=functional => 0xd4"]),
        ("a firmware version: the BMC's own file, success expected",
         lambda boot: (boot.request(0x7D, [1], answer=b'"1.07.3"\n'),
                       boot.request(0x7D, [0], code=0xFF), boot.request(0x7D, [2], code=0xC9)),
         ['firmware component=cpld => ok  # the BMC\'s own release file; captured: reply 22 31 '
          '2e 30 37 2e 33 22 0a',
          "firmware component=bmc => ok  # the BMC's own release file; captured: 0xff",
          "raw 0x3a 0x7d 0x02 => 0xc9"]),
    ]

    def test_each_case_gives_its_scenario(self):
        for name, build, expected in self.CASES:
            with self.subTest(name):
                self.each_byte_order(build, expected)

    def test_header_counts_what_was_read_and_skipped(self):
        boot = Boot("<")
        boot.request(0x01, [], netfn=0x06)
        boot.chatter()
        boot.request(0x76, [0])
        boot.failed(0x76, [1], "org.freedesktop.DBus.Error.ServiceUnknown", "")
        boot.unanswered(0x7E, [])
        self.convert(pcapng(boot.messages, start=1_797_000_000.25))
        self.assertEqual(self.header, (
            "# A boot captured with busctl capture, from boot.pcap:\n"
            "# 2026-12-11 14:40:00.250000 to 2026-12-11 14:40:00.257000 UTC (0.007 s), "
            "8 D-Bus messages\n"
            "# 3 requests of network function 0x3a: 1 answered, 1 with a D-Bus error, "
            "1 without an answer\n"
            "# settings from 0 messages\n"
            "# skipped: 1 execute calls of other network functions, 2 other D-Bus messages\n"))

    def test_answers_pair_by_caller_and_serial(self):
        # Two callers whose serials coincide, answered in the other order;
        # a call to the daemon's unique name, as a LAN session sends it.
        order = "<"
        messages = [execute(5, BRIDGE, 0x76, b"\x00"), execute(5, ":1.60", 0x80, b"\x00",
                                                                destination=IPMID),
                    reply(9, 5, IPMID, ":1.60", 0x80, 0xC9), reply(8, 5, IPMID, BRIDGE, 0x76, 0)]
        code, _, lines = self.convert(pcapng(messages, order))
        self.assertEqual((code, lines), (0, ["begin => reply", "tpm state=functional => 0xc9"]))


    def test_classic_pcap_as_older_busctl_wrote(self):
        for order in "<>":
            with self.subTest(order=order):
                boot = Boot(order)
                boot.request(0x76, [0])
                boot.request(0x80, [2], code=0xC9)
                code, stderr, lines = self.convert(pcap(boot.messages, order))
                self.assertEqual((code, lines), (0, ["begin => reply",
                                                     "tpm state=disabled => 0xc9"]), stderr)


class Lossless(Converting):
    def test_replaying_the_scenario_sends_the_captured_bytes(self):
        record = bytes((i * 7) & 0xFF for i in range(192))
        requests = [
            (0x76, b"\x00"), (0x76, b"\x01"), (0x76, b""), (0x76, b"\x00\x00"),
            (0x77, b"\x01\x01\x00" + record), (0x77, b"\x00\x00\x00" + record[:181]),
            (0x77, b"\x00\x01\x00" + record), (0x77, b"\x00\x00\x01" + record),
            (0x7B, bytes.fromhex("10de1eb810de12a2010310000000")),
            (0x7B, bytes.fromhex("10de1eb810de12a20b0310000000")),
            (0x7B, bytes.fromhex("10de1eb810de12a2010310000001")),
            (0x7F, b"\x01\x04A\"\\#\x02" + b"1T"), (0x7F, b"\x00\x02AB\x02" + b"1T" + bytes(3)),
            (0x7F, b"\x00\x02AB\x02" + b"1T" + bytes(4)), (0x7F, b"\x00\x02\xc3\xa9\x01" + b"1"),
            (0x7C, b"\x01\x18"), (0x7C, b"\x02\xa5\x00\x00\x02"), (0x7C, b"\x05C621"),
            (0x7C, b"\x01\x00"), (0x7C, b"\x07A"), (0x7C, b"\x00\x00\x01"),
            (0x78, bytes.fromhex("01010 1eb02010 0000000".replace(" ", ""))),
            (0x78, bytes.fromhex("05020158ff01000100 00".replace(" ", ""))),
            (0x78, bytes.fromhex("09000100000400000000")),
            (0x78, bytes.fromhex("08020100000500000000")),
            (0x78, bytes.fromhex("01010feb020100000000")),
            (0x7A, b"\x00\x00"), (0x7A, b"\x00\x02"), (0x80, b"\x03"), (0x80, b"\x04"),
            (0x79, b"\x01"), (0x79, b"\x00"), (0x7E, b""), (0x7E, b"\xff"), (0x7D, b"\x01"),
            (0xA0, b""), (0x81, b""),
        ]
        for section, order in BYTE_ORDERS:
            with self.subTest(section=section, messages=order):
                boot = Boot(order)
                for command, data in requests:
                    boot.request(command, data)
                code, stderr, lines = self.convert(pcapng(boot.messages, section))
                self.assertEqual(code, 0, stderr)
                scenario = parse_file(os.path.join(self.directory, "boot.scenario"))
                self.assertTrue(scenario.as_written)
                self.assertEqual([(r.command, r.data) for r in scenario.in_sending_order()],
                                 requests)
                # Each kind that has a named line gets one where the bytes fit it.
                self.assertEqual(sorted({line.split()[0] for line in lines}), [
                    "begin", "bios-event", "cpu", "dimm", "disk", "end", "firmware", "host-wifi",
                    "intrusion", "intrusion-query", "memory-error", "pci", "pci-error", "raw",
                    "tpm"])

    def test_dimm_records_are_spd_files_beside_the_scenario(self):
        record = bytes(range(200))
        boot = Boot("<")
        boot.request(0x77, b"\x01\x00\x00" + record)
        boot.request(0x77, b"\x01\x00\x00" + record[:190])
        boot.request(0x77, b"\x00\x01\x00" + record)
        _, _, lines = self.convert(pcapng(boot.messages))
        self.assertEqual(lines, ["dimm slot=2 spd=boot-dimm2.spd => reply",
                                 "dimm slot=2 spd=boot-dimm2-2.spd => reply",
                                 "dimm slot=1 spd=boot-dimm1.spd => reply"])
        with open(os.path.join(self.directory, "boot-dimm2-2.spd"), encoding="ascii") as spd:
            text = spd.read().splitlines()
        self.assertEqual(text[0], "# SPD record as the host sent it with 0x77, from boot.pcap")
        self.assertEqual(text[1:], [f"{at:02x}: " + " ".join(f"{b:02x}" for b in
                                                             range(at, min(at + 16, 190)))
                                    for at in range(0, 190, 16)])


class Settings(Converting):
    def test_settings_the_boot_started_from(self):
        def build(boot):
            # Set before the boot (the last change wins), then read by the
            # provider; what is known before the first request stays.
            boot.setting_changed(TPM, {"TPMEnable": ("b", False)})
            boot.setting_changed(TPM, {"TPMEnable": ("b", True)})
            boot.read_setting(WIFI, {"SSID": ("s", 'Lab "2"'), "Key": ("s", "k\\ey"),
                                     "Security": ("s", "WPA2-PSK")})
            boot.request(0x76, [0])
            boot.read_setting(TPM, {"TPMEnable": ("b", False)})
            boot.read_setting(INTRUSION, {"Status": ("s", "Normal"), "ClearRequest": ("b", True),
                                          "Action": ("s", "xyz.openbmc_project.Chassis."
                                                          "Intrusion.Action.PowerOff")})
            boot.read_setting(INTRUSION, {"Action": ("s", "xyz.openbmc_project.Chassis."
                                                          "Intrusion.Action.Ignore")})
            boot.request(0x7E, [], answer=[1, 2])
        self.each_byte_order(build, [
            "setting tpm-policy enforcing",
            "setting intrusion-action power-off",
            "setting intrusion-clear pending",
            'setting host-wifi ssid="Lab \\"2\\"" key="k\\\\ey" security="WPA2-PSK"', "",
            "begin => reply", "intrusion-query => reply 01 02"])
        scenario = parse_file(os.path.join(self.directory, "boot.scenario"))
        self.assertEqual(scenario.settings[3].values,
                         {"ssid": 'Lab "2"', "key": "k\\ey", "security": "WPA2-PSK"})

    def test_values_without_a_setting_line_become_comments(self):
        def build(boot):
            boot.request(0x76, [0])
            boot.read_setting(INTRUSION, {"Action": ("s", "Reboot")})
            boot.read_setting(WIFI, {"SSID": ("s", "a\nb"), "Key": ("s", "k"),
                                     "Security": ("s", "WPA2-PSK")})
        self.each_byte_order(build, [
            "# setting intrusion-action: no setting line holds what the BMC had: Action 'Reboot'",
            "# setting host-wifi: no setting line holds what the BMC had: SSID 'a\\nb', Key 'k', "
            "Security 'WPA2-PSK'", "", "begin => reply"])


class BadInput(Converting):
    def test_a_cut_capture_keeps_the_requests_read_so_far(self):
        for section, order in BYTE_ORDERS:
            with self.subTest(section=section, messages=order):
                boot = Boot(order)
                boot.request(0x76, [0])
                boot.request(0x80, [0])
                whole = pcapng(boot.messages, section)
                boot.request(0x76, [1])
                capture = pcapng(boot.messages, section)
                code, stderr, lines = self.convert(capture[:len(whole) + 30])
                self.assertEqual((code, lines), (2, ["begin => reply",
                                                     "tpm state=functional => reply"]))
                self.assertEqual(stderr.splitlines()[-1], (
                    f"boot-capture: {self.directory}/boot.pcap: cut in the middle: the capture "
                    f"ends inside a block at byte {len(whole) + 30}; the requests read so far "
                    "are written"))
                # The last block (the answer to the end) damaged instead: its
                # closing length differs from its opening one.
                last = 32 + -(-len(boot.messages[-1]) // 4) * 4
                code, stderr, lines = self.convert(capture[:-4] + b"\xff" * 4)
                self.assertEqual((code, lines), (2, ["begin => reply",
                                                     "tpm state=functional => reply",
                                                     "# no answer in the capture: end"]))
                self.assertEqual(stderr.splitlines()[-1], (
                    f"boot-capture: {self.directory}/boot.pcap: damaged in the middle: pcapng "
                    f"block at byte {len(capture) - last}: its two lengths differ; the rest is "
                    "not read; the requests read so far are written"))

    def test_no_capture_no_scenario(self):
        boot = Boot("<")
        boot.request(0x76, [0])
        cases = [
            (b"", "not a capture: the file is empty"),
            (b"#!/bin/sh\necho hello\n", "not a capture: no pcapng section header (busctl "
                                         "capture writes pcapng)"),
            (pcapng(boot.messages, link_type=1),
             "not D-Bus: the capture's link type is 1, D-Bus is 231 (pcapng block at byte 28)"),
            (b"\x0a\x0d\x0d\x0a\x1c\x00\x00\x00\x4d\x3c\x2b\x1b" + bytes(16),
             "not a capture: bad pcapng byte-order magic at byte 0"),
            (pcapng([]), "no execute call of network function 0x3a in the capture (0 D-Bus "
                         "messages); nothing written"),
        ]
        for capture, message_text in cases:
            with self.subTest(message_text):
                code, stderr, lines = self.convert(capture)
                self.assertEqual((code, stderr, lines, sorted(os.listdir(self.directory))), (
                    2, f"boot-capture: {self.directory}/boot.pcap: {message_text}\n", None,
                    ["boot.pcap"]))

    def test_a_missing_capture_or_output_folder(self):
        capture = os.path.join(self.directory, "boot.pcap")
        boot = Boot("<")
        boot.request(0x76, [0])
        with open(capture, "wb") as file:
            file.write(pcapng(boot.messages))
        for arguments, message_text in [
                (["/nonexistent/boot.pcap", "-o", os.path.join(self.directory, "boot.scenario")],
                 "boot-capture: /nonexistent/boot.pcap: cannot be read: No such file or "
                 "directory"),
                ([capture, "-o", "/nonexistent/boot.scenario"],
                 "tools/boot-capture: error: no folder /nonexistent for boot.scenario")]:
            with self.subTest(arguments):
                done = subprocess.run([sys.executable, os.path.join(TOOLS, "boot-capture"),
                                       *arguments], capture_output=True, text=True, check=False)
                self.assertEqual((done.returncode, done.stderr.splitlines()[-1],
                                  os.listdir(self.directory)), (2, message_text, ["boot.pcap"]))


if __name__ == "__main__":
    unittest.main()
