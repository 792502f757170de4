"""Reading host-boot scenario files into OEM IPMI requests.

A scenario is one request or setting a line; see the README section
"Host-boot scenarios" for the format. Everything is checked here, before
anything is sent, and every fault is a ScenarioError naming the file and line.
"""

import os
import re
import stat
from dataclasses import dataclass, field

NETFN_OEM = 0x3A

# The phases of a host's boot, in the order the BIOS goes through them.
PHASES = ("begin", "dimm", "devices", "errors", "tpm", "intrusion", "queries",
          "other", "end")

# Where a request of a command byte belongs in the boot.
PHASE_OF_COMMAND = {
    0x77: "dimm",
    0x7B: "devices", 0x7C: "devices", 0x7F: "devices",
    0x78: "errors", 0x7A: "errors",
    0x80: "tpm",
    0x79: "intrusion", 0x7E: "intrusion",
    0x7D: "queries", 0xA0: "queries",
}

# The settings object that each setting line stands for, on the settings
# service: its path and interface.
SETTINGS_SERVICE = "xyz.openbmc_project.Settings"
SETTINGS_OBJECTS = {
    "tpm-policy": ("/xyz/openbmc_project/control/host0/TPMEnable",
                   "xyz.openbmc_project.Control.TPM.Policy"),
    "intrusion-action": ("/xyz/openbmc_project/Chassis/Intrusion",
                         "xyz.openbmc_project.Chassis.Intrusion"),
    "intrusion-clear": ("/xyz/openbmc_project/Chassis/Intrusion",
                        "xyz.openbmc_project.Chassis.Intrusion"),
    "host-wifi": ("/xyz/openbmc_project/control/network/hostwificonf",
                  "xyz.openbmc_project.Network.WifiConf"),
}

# ipmitool raw takes at most 256 bytes after its options: the network
# function, the command and 254 data bytes.
MAX_REQUEST_DATA = 254
# 0x77 carries the DIMM position in three bytes before the SPD record.
DIMM_HEADER = 3
# The SPD decoders read bytes 0 to 181.
SPD_BYTES_DECODED = 182


class ScenarioError(Exception):
    """A fault in a scenario file, as "FILE:LINE: what is wrong" ("FILE: ..."
    for the file as a whole); `cause` is the OSError or UnicodeDecodeError of
    a file that cannot be read."""

    def __init__(self, path, line, what, cause=None):
        super().__init__(f"{path}:{line}: {what}" if line else f"{path}: {what}")
        self.path, self.cause = path, cause


class FieldError(Exception):
    """A fault of one line, before the file and line are known."""


@dataclass
class Token:
    text: str
    quoted: bool


@dataclass
class Expectation:
    """What the answer must be: a completion code and, when given, the
    reply bytes."""
    code: int = 0x00
    reply: bytes | None = None

    def held_by(self, code, reply):
        return code == self.code and (self.reply is None or reply == self.reply)

    def __str__(self):
        if self.reply is not None:
            return "reply " + (" ".join(f"{b:02x}" for b in self.reply) or "(none)")
        return "ok" if self.code == 0 else f"0x{self.code:02x}"


@dataclass
class Request:
    path: str
    line: int
    text: str
    command: int
    data: bytes
    phase: str
    expect: Expectation = field(default_factory=Expectation)


@dataclass
class Setting:
    path: str
    line: int
    name: str
    values: dict


@dataclass
class Scenario:
    path: str
    settings: list
    requests: list
    as_written: bool = False

    def in_boot_order(self):
        """The requests by phase, keeping the file's order within a phase."""
        return sorted(self.requests, key=lambda r: PHASES.index(r.phase))

    def in_sending_order(self):
        """The file's order under `order as-written`, else the boot order."""
        return list(self.requests) if self.as_written else self.in_boot_order()


def tokenize(text):
    """Splits a line into tokens: blanks separate, double quotes group (with
    \\" and \\\\ inside), # outside quotes starts a comment."""
    tokens = []
    current, quoted, in_token, in_quotes = [], False, False, False
    chars = iter(text)
    for char in chars:
        if in_quotes:
            if char == "\\":
                escaped = next(chars, None)
                if escaped not in ('"', "\\"):
                    raise FieldError('only \\" and \\\\ may follow a backslash in quotes')
                current.append(escaped)
            elif char == '"':
                in_quotes = False
            else:
                current.append(char)
        elif char == '"':
            in_quotes = quoted = in_token = True
        elif char == "#":
            break
        elif char.isspace():
            if in_token:
                tokens.append(Token("".join(current), quoted))
            current, quoted, in_token = [], False, False
        else:
            current.append(char)
            in_token = True
    if in_quotes:
        raise FieldError("unterminated quote")
    if in_token:
        tokens.append(Token("".join(current), quoted))
    return tokens


def parse_byte(text):
    """A byte as ipmitool raw takes it: 1 or 2 hexadecimal digits, with or
    without 0x."""
    if not re.fullmatch(r"(0[xX])?[0-9a-fA-F]{1,2}", text):
        raise FieldError(f"bad hex byte '{text}'")
    return int(text, 16)


def parse_number(name, text, low, high, hex_only=False):
    """A number in decimal or, with 0x, hexadecimal; an identifier
    (hex_only) in hexadecimal with 0x only."""
    if hex_only and not re.fullmatch(r"0[xX][0-9a-fA-F]+", text):
        hint = f", e.g. 0x{text}" if re.fullmatch(r"[0-9a-fA-F]+", text) else ""
        raise FieldError(f"{name} is written in hexadecimal with 0x{hint}, not '{text}'")
    try:
        value = int(text, 0)
    except ValueError:
        if re.fullmatch(r"[0-9]+", text):
            why = "decimal without leading zeros, or hexadecimal with 0x"
        elif re.fullmatch(r"[0-9a-fA-F]+", text):
            why = f"hexadecimal needs 0x, e.g. 0x{text}"
        else:
            why = "decimal, or hexadecimal with 0x"
        raise FieldError(f"{name} must be a number ({why}), not '{text}'") from None
    if not low <= value <= high:
        raise FieldError(f"{name} must be {low}-{high}, not {text}")
    return value


def parse_choice(name, text, choices):
    if text not in choices:
        raise FieldError(f"{name} must be one of {', '.join(choices)}, not '{text}'")
    return choices[text]


def parse_fields(command, tokens, required, optional=()):
    """name=value tokens into a dict, each name known and given once."""
    known = list(required) + list(optional)
    fields = {}
    for token in tokens:
        name, equals, value = token.text.partition("=")
        if not equals:
            raise FieldError(f"{command}: expected name=value, got '{token.text}'")
        if name not in known:
            raise FieldError(f"{command}: unknown field '{name}' "
                             f"(fields: {', '.join(known) or 'none'})")
        if name in fields:
            raise FieldError(f"{command}: field '{name}' given twice")
        fields[name] = value
    for name in required:
        if name not in fields:
            raise FieldError(f"{command}: missing field '{name}'")
    return fields


def text_bytes(name, text, longest):
    data = text.encode()
    if len(data) > longest:
        raise FieldError(f"{name} is {len(data)} bytes, at most {longest} fit")
    return data


def read_spd(path):
    """The bytes of an SPD file: '#' lines are comments, each other line is
    'OFFSET: up to 16 hex bytes', the offsets following on from 0."""
    try:
        with open(path, encoding="utf-8") as spd:
            lines = spd.read().splitlines()
    except FileNotFoundError:
        raise FieldError(f"SPD file '{path}' not found") from None
    except (OSError, UnicodeDecodeError) as error:
        raise FieldError(f"SPD file '{path}' cannot be read: {error}") from None
    record = bytearray()
    for number, line in enumerate(lines, 1):
        if not line.strip() or line.startswith("#"):
            continue
        match = re.fullmatch(r"([0-9a-fA-F]{2,}):((?:\s+\S+){1,16})\s*", line)
        if not match:
            raise FieldError(f"SPD file {path}:{number}: expected 'OFFSET: hex bytes'")
        if int(match.group(1), 16) != len(record):
            raise FieldError(f"SPD file {path}:{number}: offset {match.group(1)} "
                             f"does not follow on from {len(record):02x}")
        for text in match.group(2).split():
            if not re.fullmatch(r"[0-9a-fA-F]{2}", text):
                raise FieldError(f"SPD file {path}:{number}: bad hex byte '{text}'")
            record.append(int(text, 16))
    if len(record) < SPD_BYTES_DECODED:
        raise FieldError(f"SPD file '{path}' holds {len(record)} bytes, the decoders "
                         f"read {SPD_BYTES_DECODED}")
    return bytes(record)


SEVERITIES = {"warning": 1, "critical": 2, "info": 0}
PCI_ROOT_PORTS = {f"{group}{letter}": code for code, (group, letter) in enumerate(
    [(1, "A"), (1, "B"), (1, "C"), (1, "D"), (2, "A"), (2, "B"), (2, "C"), (2, "D"),
     (3, "A"), (3, "B")], 1)}
PCI_SPEEDS = {"down": 0, "gen1": 1, "gen2": 2, "gen3": 3}
PCI_WIDTHS = {"down": 0, "x1": 1, "x2": 2, "x4": 4, "x8": 8, "x16": 16}
DISK_PORTS = {"sata": 0, "ssata": 1}
CPU_TEXTS = {"signature": 0, "sku-number": 3, "sku-revision": 4, "pch-name": 5,
             "pch-stepping": 6}
CPU_TEXT_LONGEST = 24
TPM_STATES = {"functional": 0, "not-present": 1, "disabled": 2, "hidden": 3}


def without_fields(name, command, data):
    """The encoder of a request that takes no field and always sends the
    same bytes."""
    def encode(tokens, _):
        parse_fields(name, tokens, ())
        return command, data
    return encode


def encode_dimm(tokens, directory):
    fields = parse_fields("dimm", tokens, ("slot", "spd"))
    slot = parse_number("slot", fields["slot"], 0, 3)
    record = read_spd(os.path.join(directory, fields["spd"]))
    record = record[:MAX_REQUEST_DATA - DIMM_HEADER]
    return 0x77, bytes([slot >> 1, slot & 1, 0]) + record


def encode_pci(tokens, _):
    fields = parse_fields("pci", tokens, ("vendor", "device", "subvendor", "subdevice",
                                          "port", "speed", "width"))
    ids = b"".join(parse_number(name, fields[name], 0, 0xFFFF, True).to_bytes(2, "big")
                   for name in ("vendor", "device", "subvendor", "subdevice"))
    link = bytes([parse_choice("port", fields["port"], PCI_ROOT_PORTS),
                  parse_choice("speed", fields["speed"], PCI_SPEEDS),
                  parse_choice("width", fields["width"], PCI_WIDTHS)])
    return 0x7B, ids + link + bytes(3)


def encode_disk(tokens, _):
    fields = parse_fields("disk", tokens, ("port", "model", "size"))
    model = text_bytes("model", fields["model"], 127)
    size = text_bytes("size", fields["size"], 29)
    record = (bytes([parse_choice("port", fields["port"], DISK_PORTS), len(model)]) +
              model + bytes([len(size)]) + size)
    # The BMC takes no disk record shorter than 10 bytes; the BIOS pads.
    return 0x7F, record.ljust(10, b"\x00")


def encode_cpu(tokens, _):
    fields = parse_fields("cpu", tokens, (), ("cores", "microcode") + tuple(CPU_TEXTS))
    if len(fields) != 1:
        raise FieldError("cpu: give exactly one parameter a line "
                         f"(cores, microcode, {', '.join(CPU_TEXTS)})")
    (name, value), = fields.items()
    if name == "cores":
        return 0x7C, bytes([1, parse_number("cores", value, 1, 255)])
    if name == "microcode":
        return 0x7C, bytes([2]) + parse_number(
            "microcode", value, 0, 0xFFFFFFFF, True).to_bytes(4, "little")
    return 0x7C, bytes([CPU_TEXTS[name]]) + text_bytes(name, value, CPU_TEXT_LONGEST)


def encode_memory_error(tokens, _):
    fields = parse_fields("memory-error", tokens, ("dimm", "severity", "major", "minor"),
                          ("type",))
    dimm = parse_number("dimm", fields["dimm"], 0, 3)
    kind = parse_number("type", fields.get("type", "1"), 1, 5)
    return 0x78, bytes([kind, parse_choice("severity", fields["severity"], SEVERITIES), 1,
                        parse_number("major", fields["major"], 0, 255),
                        parse_number("minor", fields["minor"], 0, 255),
                        dimm >> 1, 0, dimm & 1, 0, 0])


def encode_pci_error(tokens, _):
    fields = parse_fields("pci-error", tokens, ("slot", "severity"), ("type",))
    slot_port = {0: 6, 1: 4}[parse_number("slot", fields["slot"], 0, 1)]
    kind = parse_number("type", fields.get("type", "8"), 8, 9)
    return 0x78, bytes([kind, parse_choice("severity", fields["severity"], SEVERITIES), 1,
                        0, 0, slot_port, 0, 0, 0, 0])


def encode_bios_event(tokens, _):
    fields = parse_fields("bios-event", tokens, ("cmos-checksum",))
    return 0x7A, bytes([0, parse_choice("cmos-checksum", fields["cmos-checksum"],
                                        {"ok": 0, "failed": 1})])


def encode_tpm(tokens, _):
    fields = parse_fields("tpm", tokens, ("state",))
    return 0x80, bytes([parse_choice("state", fields["state"], TPM_STATES)])


def encode_firmware(tokens, _):
    fields = parse_fields("firmware", tokens, ("component",))
    return 0x7D, bytes([parse_choice("component", fields["component"],
                                     {"bmc": 0, "cpld": 1})])


def encode_raw(tokens, _):
    data = [parse_byte(token.text) for token in tokens]
    if len(data) < 2:
        raise FieldError("raw: give the network function, the command and the data bytes")
    if data[0] != NETFN_OEM:
        raise FieldError(f"raw: network function must be 0x3a, not 0x{data[0]:02x}")
    if len(data) - 2 > MAX_REQUEST_DATA:
        raise FieldError(f"raw: {len(data) - 2} data bytes, ipmitool sends at most "
                         f"{MAX_REQUEST_DATA}")
    return data[1], bytes(data[2:])


COMMANDS = {
    "begin": without_fields("begin", 0x76, b"\x00"), "dimm": encode_dimm, "pci": encode_pci,
    "disk": encode_disk, "cpu": encode_cpu, "memory-error": encode_memory_error,
    "pci-error": encode_pci_error, "bios-event": encode_bios_event, "tpm": encode_tpm,
    "intrusion": without_fields("intrusion", 0x79, b"\x01"),
    "intrusion-query": without_fields("intrusion-query", 0x7E, b""),
    "firmware": encode_firmware, "host-wifi": without_fields("host-wifi", 0xA0, b""),
    "end": without_fields("end", 0x76, b"\x01"), "raw": encode_raw,
}


def phase_of(command, data):
    if command == 0x76:
        return "begin" if data[:1] in (b"", b"\x00") else "end"
    return PHASE_OF_COMMAND.get(command, "other")


def parse_expectation(tokens):
    words = " ".join(token.text for token in tokens)
    if tokens and tokens[0].text == "reply" and not tokens[0].quoted:
        reply = bytearray()
        for token in tokens[1:]:
            reply += token.text.encode() if token.quoted else bytes([parse_byte(token.text)])
        return Expectation(reply=bytes(reply))
    if words == "ok":
        return Expectation()
    if len(tokens) == 1 and re.fullmatch(r"(0[xX])?[0-9a-fA-F]{1,2}", words):
        return Expectation(code=parse_byte(words))
    raise FieldError(f"=> needs ok, a completion code or reply BYTES, not '{words}'")


SETTINGS = {
    "tpm-policy": lambda tokens: {"enforcing": parse_choice(
        "tpm-policy", one_word("tpm-policy", tokens), {"enforcing": True, "ignore": False})},
    "intrusion-action": lambda tokens: {"action": parse_choice(
        "intrusion-action", one_word("intrusion-action", tokens),
        {"ignore": "Ignore", "prevent-boot": "PreventBoot", "power-off": "PowerOff"})},
    "intrusion-clear": lambda tokens: {"pending": parse_choice(
        "intrusion-clear", one_word("intrusion-clear", tokens), {"pending": True, "none": False})},
    "host-wifi": lambda tokens: parse_fields("setting host-wifi", tokens,
                                             ("ssid", "key", "security")),
}


def one_word(name, tokens):
    if len(tokens) != 1:
        raise FieldError(f"setting {name} takes one value")
    return tokens[0].text


def parse_setting(tokens):
    if not tokens or tokens[0].text not in SETTINGS:
        raise FieldError(f"setting: unknown setting (settings: {', '.join(SETTINGS)})")
    return tokens[0].text, SETTINGS[tokens[0].text](tokens[1:])


class OrderDirective:
    """The line `order as-written`."""


def parse_line(path, number, tokens, directory):
    words = [token.text for token in tokens]
    if words[0] == "order" and not tokens[0].quoted:
        if words[1:] != ["as-written"] or any(token.quoted for token in tokens):
            raise FieldError(f"order: the one order a file can ask for is 'order as-written', "
                             f"not '{' '.join(words)}'")
        return OrderDirective()
    if "=>" in words:
        at = words.index("=>")
        tokens, expect = tokens[:at], parse_expectation(tokens[at + 1:])
    else:
        expect = Expectation()
    if not tokens:
        raise FieldError("=> with no request before it")
    keyword = tokens[0].text
    if keyword == "setting":
        if "=>" in words:
            raise FieldError("a setting has no answer to expect")
        name, values = parse_setting(tokens[1:])
        return Setting(path, number, name, values)
    if keyword not in COMMANDS or tokens[0].quoted:
        raise FieldError(f"unknown command '{keyword}' "
                         f"(commands: {', '.join(COMMANDS)}, setting)")
    command, data = COMMANDS[keyword](tokens[1:], directory)
    text = " ".join(f'{t.text.partition("=")[0]}="{t.text.partition("=")[2]}"'
                    if t.quoted else t.text for t in tokens)
    return Request(path, number, text, command, data, phase_of(command, data), expect)


def from_pipe(path):
    """Whether a scenario comes through a descriptor or a pipe (bash's
    <(...), /dev/stdin, a FIFO) rather than from a file in a folder."""
    if path == "/dev/stdin" or re.fullmatch(r"/(?:dev|proc/self)/fd/\d+", path):
        return True
    try:
        return stat.S_ISFIFO(os.stat(path).st_mode)
    except OSError:
        return False


def parse_file(path):
    """Reads one scenario file; raises ScenarioError at the first fault. The
    SPD files are found from the scenario's folder, or from the current one
    for a scenario that comes through a pipe."""
    try:
        with open(path, encoding="utf-8") as scenario:
            lines = scenario.read().splitlines()
    except (OSError, UnicodeDecodeError) as error:
        raise ScenarioError(path, None, "cannot be read", error) from None
    directory = "" if from_pipe(path) else os.path.dirname(path)
    settings, requests, as_written = [], [], False
    for number, line in enumerate(lines, 1):
        try:
            tokens = tokenize(line)
            if not tokens:
                continue
            item = parse_line(path, number, tokens, directory)
            if isinstance(item, OrderDirective) and as_written:
                raise FieldError("order given twice")
        except FieldError as error:
            raise ScenarioError(path, number, str(error)) from None
        if isinstance(item, OrderDirective):
            as_written = True
        else:
            (settings if isinstance(item, Setting) else requests).append(item)
    if not requests:
        raise ScenarioError(path, None, "no request in the scenario")
    return Scenario(path, settings, requests, as_written)
