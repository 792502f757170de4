"""Turning the D-Bus messages of a captured boot into a host-boot scenario:
the OEM `execute` calls paired with their answers, the settings the provider
read, and the SPD records of the DIMMs."""

import os
import re
from dataclasses import dataclass, field
from datetime import datetime, timezone

from boot_capture import dbus
from host_boot.scenario import (DIMM_HEADER, MAX_REQUEST_DATA, NETFN_OEM, SPD_BYTES_DECODED,
                                CPU_TEXTS, DISK_PORTS, PCI_ROOT_PORTS, PCI_SPEEDS, PCI_WIDTHS,
                                SETTINGS_OBJECTS, SEVERITIES, TPM_STATES, FieldError, parse_line,
                                tokenize)

IPMI_INTERFACE = "xyz.openbmc_project.Ipmi.Server"
PROPERTIES_INTERFACE = "org.freedesktop.DBus.Properties"
# The settings objects whose reads and changes the capture learns from.
SETTINGS = set(SETTINGS_OBJECTS.values())
INTRUSION_ACTIONS = {"xyz.openbmc_project.Chassis.Intrusion.Action." + name: word
                     for name, word in (("Ignore", "ignore"), ("PreventBoot", "prevent-boot"),
                                        ("PowerOff", "power-off"))}
FIRMWARE = 0x7D
INVENTORY = 0x76
DIMM = 0x77
ADMINISTRATOR = 4
INSUFFICIENT_PRIVILEGE = 0xD4


@dataclass
class Call:
    """One execute call of the OEM network function and what answered it."""
    command: int
    data: bytes
    answer: tuple | None = None   # (completion code, reply bytes)
    error: str | None = None      # why there is no answer to expect
    dbus_error: bool = False
    privilege: int | None = None  # a session's privilege below Administrator


@dataclass
class Capture:
    """What a capture holds for a replay, fed one message at a time."""
    calls: list = field(default_factory=list)
    # (path, interface) of a settings object -> {property: value}: the
    # values the BMC had when the boot's first request came (from reads and
    # changes of the settings before it), else as the provider first read them
    settings: dict = field(default_factory=dict)
    first: float | None = None
    last: float | None = None
    messages: int = 0
    settings_messages: int = 0
    other_netfns: int = 0
    other: int = 0
    unreadable: int = 0
    # the host's inventory end (0x76 with a non-zero byte) was answered
    inventory_ended: bool = False
    # (sender, serial) -> Call, or the (path, interface) of a settings GetAll
    pending: dict = field(default_factory=dict)

    def feed(self, packet):
        self.messages += 1
        self.first = packet.time if self.first is None else self.first
        self.last = packet.time
        try:
            message = dbus.decode(packet.data)
        except dbus.MessageError:
            self.unreadable += 1
            return
        key = (message.destination, message.reply_serial)
        if message.kind == dbus.METHOD_CALL:
            self.call(message)
        elif message.kind in (dbus.METHOD_RETURN, dbus.ERROR) and key in self.pending:
            self.answer(message, self.pending.pop(key))
        elif message.kind == dbus.SIGNAL and message.member == "PropertiesChanged" and \
                message.interface == PROPERTIES_INTERFACE and message.signature == "sa{sv}as" \
                and message.body is not None and (message.path, message.body[0]) in SETTINGS:
            self.settings_messages += 1
            self.learn((message.path, message.body[0]), message.body[1])
        else:
            self.other += 1

    def call(self, message):
        key = (message.sender, message.serial)
        if message.member == "execute" and message.interface in (None, IPMI_INTERFACE) and \
                message.signature == "yyyaya{sv}" and message.body is not None:
            netfn, _, command, data, options = message.body
            if netfn != NETFN_OEM:
                self.other_netfns += 1
                return
            privilege = options.get("privilege")
            self.calls.append(Call(command, data, privilege=privilege if isinstance(
                privilege, int) and privilege < ADMINISTRATOR else None))
            self.pending[key] = self.calls[-1]
        elif message.member == "GetAll" and message.interface == PROPERTIES_INTERFACE and \
                message.body is not None and message.signature == "s" and \
                (message.path, message.body[0]) in SETTINGS:
            self.settings_messages += 1
            self.pending[key] = (message.path, message.body[0])
        else:
            self.other += 1

    def learn(self, settings_object, properties, read=False):
        """Before the boot's first request every read or change counts, the
        last one winning; after it only a first read of what is not known."""
        known = self.settings.setdefault(settings_object, {})
        for key, value in properties.items():
            if not self.calls:
                known[key] = value
            elif read:
                known.setdefault(key, value)

    def answer(self, message, waiting):
        if isinstance(waiting, tuple):  # a settings object's GetAll
            self.settings_messages += 1
            if message.kind == dbus.METHOD_RETURN and message.signature == "a{sv}" and \
                    message.body is not None:
                self.learn(waiting, message.body[0], read=True)
            return
        self.inventory_ended |= waiting.command == INVENTORY and \
            waiting.data[:1] not in (b"", b"\x00")
        if message.kind == dbus.ERROR:
            text = message.body[0] if message.body and isinstance(message.body[0], str) else ""
            waiting.dbus_error = True
            waiting.error = f"answered with the D-Bus error {message.error_name}" + \
                (f' "{text}"' if text else "")
        elif message.body is None:
            waiting.error = "its answer is cut short in the capture (snap length)"
        elif message.signature in ("(yyyyay)", "yyyyay"):
            body = message.body[0] if message.signature == "(yyyyay)" else message.body
            waiting.answer = (body[3], body[4])
        else:
            waiting.error = f"answered with an unknown signature '{message.signature}'"

    def summary(self):
        """What the capture held, in lines."""
        answered = sum(1 for call in self.calls if call.answer)
        errors = sum(1 for call in self.calls if call.dbus_error)
        return [f"{self.span()}, {self.messages} D-Bus messages",
                f"{len(self.calls)} requests of network function 0x3a: {answered} answered, "
                f"{errors} with a D-Bus error, {len(self.calls) - answered - errors} without "
                "an answer",
                f"settings from {self.settings_messages} messages",
                f"skipped: {self.other_netfns} execute calls of other network functions, "
                f"{self.other} other D-Bus messages"
                + (f", {self.unreadable} unreadable" if self.unreadable else "")]

    def span(self):
        if self.first is None:
            return "no message"
        def stamp(time):
            return datetime.fromtimestamp(time, timezone.utc).strftime("%Y-%m-%d %H:%M:%S.%f")
        return f"{stamp(self.first)} to {stamp(self.last)} UTC ({self.last - self.first:.3f} s)"


def text_field(name, text):
    """name="TEXT", or None for a text that a line cannot carry."""
    if not isinstance(text, str) or any(ord(c) < 0x20 or ord(c) == 0x7F for c in text):
        return None
    return f'{name}="' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def tpm_policy_line(enabled):
    if not isinstance(enabled, bool):
        return None
    return f"setting tpm-policy {'enforcing' if enabled else 'ignore'}"


def intrusion_action_line(action):
    if action not in INTRUSION_ACTIONS:
        return None
    return f"setting intrusion-action {INTRUSION_ACTIONS[action]}"


def intrusion_clear_line(pending):
    if not isinstance(pending, bool):
        return None
    return f"setting intrusion-clear {'pending' if pending else 'none'}"


def host_wifi_line(ssid, key, security):
    fields = [text_field(name, text) for name, text in
              (("ssid", ssid), ("key", key), ("security", security))]
    return None if None in fields else "setting host-wifi " + " ".join(fields)


# Setting lines by name: the properties of their settings object they stand
# for, and the line for their values (None when a value has no line).
SETTING_LINES = {
    "tpm-policy": (("TPMEnable",), tpm_policy_line),
    "intrusion-action": (("Action",), intrusion_action_line),
    "intrusion-clear": (("ClearRequest",), intrusion_clear_line),
    "host-wifi": (("SSID", "Key", "Security"), host_wifi_line),
}


def hex_bytes(data):
    return " ".join(f"{b:02x}" for b in data)


def quoted(name, data):
    """name="TEXT" for request bytes that a line carries as text (printable
    ASCII), else None."""
    if not all(0x20 <= b < 0x7F for b in data):
        return None
    return text_field(name, data.decode())


def named(command, data):
    """The named line that would send these bytes, or None; the caller
    checks it against the scenario reader."""
    def choice(table, value):
        return next((name for name, code in table.items() if code == value), None)

    def line(*words):
        """Words, and (name, value) pairs as name=value: None when a value
        has no name in the line's table."""
        if any(word is None or isinstance(word, tuple) and word[1] is None for word in words):
            return None
        return " ".join(f"{word[0]}={word[1]}" if isinstance(word, tuple) else word
                        for word in words)

    if command == INVENTORY:
        return {b"\x00": "begin", b"\x01": "end"}.get(data)
    if command == 0x7B and len(data) == 14:
        ids = (f"{name}=0x{int.from_bytes(data[at:at + 2], 'big'):04x}" for at, name in
               zip(range(0, 8, 2), ("vendor", "device", "subvendor", "subdevice")))
        return line("pci", *ids, ("port", choice(PCI_ROOT_PORTS, data[8])),
                    ("speed", choice(PCI_SPEEDS, data[9])),
                    ("width", choice(PCI_WIDTHS, data[10])))
    if command == 0x7F and len(data) >= 2 and len(data) >= 3 + data[1]:
        model, size_length = data[2:2 + data[1]], data[2 + data[1]]
        size = data[3 + data[1]:3 + data[1] + size_length]
        return line("disk", ("port", choice(DISK_PORTS, data[0])), quoted("model", model),
                    quoted("size", size))
    if command == 0x7C and data:
        if data[0] == 1 and len(data) == 2:
            return f"cpu cores={data[1]}"
        if data[0] == 2 and len(data) == 5:
            return f"cpu microcode=0x{int.from_bytes(data[1:], 'little'):08x}"
        name = choice(CPU_TEXTS, data[0])
        return line("cpu", name and quoted(name, data[1:]))
    if command == 0x78 and len(data) == 10:
        severity = choice(SEVERITIES, data[1])
        if data[0] in (8, 9):
            slot = {6: 0, 4: 1}.get(data[5])
            return line("pci-error", ("slot", slot), ("severity", severity),
                        *(["type=9"] if data[0] == 9 else []))
        return line("memory-error", f"dimm={data[5] << 1 | data[7]}", ("severity", severity),
                    f"major=0x{data[3]:02x}", f"minor={data[4]}",
                    *([f"type={data[0]}"] if data[0] != 1 else []))
    if command == 0x7A and len(data) == 2:
        return line("bios-event", ("cmos-checksum", choice({"ok": 0, "failed": 1}, data[1])))
    if command == 0x80 and len(data) == 1:
        return line("tpm", ("state", choice(TPM_STATES, data[0])))
    if command == FIRMWARE and len(data) == 1:
        return line("firmware", ("component", choice({"bmc": 0, "cpld": 1}, data[0])))
    return {(0x79, b"\x01"): "intrusion", (0x7E, b""): "intrusion-query",
            (0xA0, b""): "host-wifi"}.get((command, data))


def sends(line, command, data, directory):
    """Whether the scenario reader makes exactly these bytes of the line."""
    try:
        request = parse_line("", 0, tokenize(line), directory)
    except FieldError:
        return False
    return (request.command, request.data) == (command, data)


def spd_text(record, source):
    lines = [f"# SPD record as the host sent it with 0x77, from {source}"]
    lines += [f"{offset:02x}: " + hex_bytes(record[offset:offset + 16])
              for offset in range(0, len(record), 16)]
    return "\n".join(lines) + "\n"


def well_formed_dimm(data):
    return (len(data) >= DIMM_HEADER + SPD_BYTES_DECODED and len(data) <= MAX_REQUEST_DATA and
            data[0] <= 1 and data[1] <= 1 and data[2] == 0)


class Writer:
    """Writes the scenario and its SPD files."""

    def __init__(self, capture, source, path):
        self.capture, self.source, self.path = capture, source, path
        self.directory = os.path.dirname(path) or "."
        self.stem = re.sub(r"\.scenario$", "", os.path.basename(path))
        self.spd_files = {}  # (slot, record) -> file name

    def spd_file(self, slot, record):
        if (slot, record) not in self.spd_files:
            name = f"{self.stem}-dimm{slot}.spd"
            count = 1
            while name in self.spd_files.values():
                count += 1
                name = f"{self.stem}-dimm{slot}-{count}.spd"
            with open(os.path.join(self.directory, name), "w", encoding="ascii") as spd:
                spd.write(spd_text(record, os.path.basename(self.source)))
            self.spd_files[(slot, record)] = name
        return self.spd_files[(slot, record)]

    def request(self, call):
        """The line that sends the call's bytes."""
        data = call.data
        if call.command == DIMM and well_formed_dimm(data):
            slot = data[0] << 1 | data[1]
            line = f"dimm slot={slot} spd={self.spd_file(slot, data[3:])}"
            if sends(line, call.command, data, self.directory):
                return line
        line = named(call.command, data)
        if line and sends(line, call.command, data, self.directory):
            return line
        return f"raw 0x{NETFN_OEM:02x} 0x{call.command:02x}" + "".join(f" 0x{b:02x}" for b in data)

    def call_line(self, call):
        line = self.request(call)
        if len(call.data) > MAX_REQUEST_DATA:
            return (f"# {len(call.data)} data bytes, more than ipmitool sends "
                    f"({MAX_REQUEST_DATA}): {line}")
        if call.error:
            return f"# {call.error}: {line}"
        if call.answer is None:
            return f"# no answer in the capture: {line}"
        code, reply = call.answer
        if code == INSUFFICIENT_PRIVILEGE and call.privilege is not None:
            # The replay speaks as the system interface, which has every
            # privilege.
            return (f"# refused (0x{code:02x}) to a session of privilege {call.privilege}, "
                    f"which the replay does not have: {line}")
        if call.command == FIRMWARE and len(call.data) == 1 and call.data[0] <= 1:
            captured = f"reply {hex_bytes(reply)}".rstrip() if code == 0 else f"0x{code:02x}"
            return f"{line} => ok  # the BMC's own release file; captured: {captured}"
        if code:
            return f"{line} => 0x{code:02x}"
        return f"{line} => reply {hex_bytes(reply)}".rstrip()

    def setting_lines(self):
        lines = []
        for name, (keys, render) in SETTING_LINES.items():
            properties = self.capture.settings.get(SETTINGS_OBJECTS[name], {})
            values = [properties.get(key) for key in keys]
            if all(value is None for value in values):
                continue
            line = None if None in values else render(*values)
            lines.append(line or f"# setting {name}: no setting line holds what the BMC had: " +
                         ", ".join(f"{key} {value!r}" for key, value in zip(keys, values)))
        return lines

    def write(self):
        capture = self.capture
        lines = [f"# A boot captured with busctl capture, from {os.path.basename(self.source)}:"]
        lines += [f"# {line}" for line in capture.summary()]
        lines += ["order as-written", ""]
        settings = self.setting_lines()
        lines += settings + ([""] if settings else [])
        lines += [self.call_line(call) for call in capture.calls]
        with open(self.path, "w", encoding="utf-8") as scenario:
            scenario.write("\n".join(lines) + "\n")
        return len(settings), len(self.spd_files)
