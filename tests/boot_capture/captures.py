"""Builds captures as busctl capture writes them: pcapng sections of either
byte order holding D-Bus messages of either byte order, so that tests can
show each case of a captured boot in a few messages."""

import struct

METHOD_CALL, METHOD_RETURN, ERROR, SIGNAL = 1, 2, 3, 4
FIELD_CODES = {"path": (1, "o"), "interface": (2, "s"), "member": (3, "s"),
               "error_name": (4, "s"), "reply_serial": (5, "u"), "destination": (6, "s"),
               "sender": (7, "s"), "signature": (8, "g")}
FIXED = {"y": "B", "b": "I", "n": "h", "q": "H", "i": "i", "u": "I", "x": "q", "t": "Q",
         "d": "d"}


class Marshaller:
    def __init__(self, order):
        self.order, self.data = order, bytearray()

    def pad(self, size):
        self.data += bytes(-len(self.data) % size)

    def value(self, signature, at, value):
        """Appends the value of the complete type at signature[at:]; returns
        the index after it."""
        code = signature[at]
        if code in FIXED:
            self.pad(struct.calcsize(FIXED[code]))
            self.data += struct.pack(self.order + FIXED[code], value)
            return at + 1
        if code in "so":
            self.value("u", 0, len(value.encode()))
            self.data += value.encode() + b"\0"
            return at + 1
        if code == "g":
            self.data += bytes([len(value)]) + value.encode() + b"\0"
            return at + 1
        if code == "v":
            inner, item = value
            self.value("g", 0, inner)
            self.value(inner, 0, item)
            return at + 1
        if code == "a":
            end = element_end(signature, at + 1)
            self.pad(4)
            length_at = len(self.data)
            self.data += bytes(4)
            self.pad(alignment(signature[at + 1]))
            start = len(self.data)
            items = value.items() if signature[at + 1] == "{" else value
            for item in items:
                self.value(signature, at + 1, item)
            struct.pack_into(self.order + "I", self.data, length_at, len(self.data) - start)
            return end
        if code in "({":
            self.pad(8)
            at += 1
            for item in value:
                at = self.value(signature, at, item)
            return at + 1
        raise ValueError(signature)


def alignment(code):
    if code in FIXED:
        return struct.calcsize(FIXED[code])
    return 8 if code in "({" else 4 if code in "soa" else 1


def element_end(signature, at):
    code = signature[at]
    if code == "a":
        return element_end(signature, at + 1)
    if code in "({":
        at += 1
        while signature[at] not in ")}":
            at = element_end(signature, at)
        return at + 1
    return at + 1


def message(kind, serial, signature="", body=(), order="<", **fields):
    """A D-Bus message; fields by name (path, member, sender, ...)."""
    body_bytes = Marshaller(order)
    at = 0
    for item in body:
        at = body_bytes.value(signature, at, item)
    if signature:
        fields["signature"] = signature
    header = Marshaller(order)
    header.data += struct.pack(order + "cBBBII", b"l" if order == "<" else b"B", kind, 0, 1,
                               len(body_bytes.data), serial)
    header.value("a(yv)", 0, [(FIELD_CODES[name][0], (FIELD_CODES[name][1], value))
                              for name, value in fields.items()])
    header.pad(8)
    return bytes(header.data + body_bytes.data)


def execute(serial, sender, command, data, netfn=0x3A, order="<",
            destination="xyz.openbmc_project.Ipmi.Host", options=None):
    return message(METHOD_CALL, serial, "yyyaya{sv}", (netfn, 0, command, data, options or {}),
                   order, path="/xyz/openbmc_project/Ipmi",
                   interface="xyz.openbmc_project.Ipmi.Server",
                   member="execute", destination=destination, sender=sender)


def reply(serial, reply_serial, sender, destination, command, code, data=b"", netfn=0x3A,
          order="<"):
    return message(METHOD_RETURN, serial, "(yyyyay)", ((netfn | 1, 0, command, code, data),),
                   order, reply_serial=reply_serial, destination=destination, sender=sender)


def error(serial, reply_serial, sender, destination, name, text, order="<"):
    return message(ERROR, serial, "s", (text,), order, error_name=name,
                   reply_serial=reply_serial, destination=destination, sender=sender)


def block(order, kind, body):
    body += bytes(-len(body) % 4)
    length = len(body) + 12
    return struct.pack(order + "II", kind, length) + body + struct.pack(order + "I", length)


def pcapng(messages, order="<", link_type=231, start=1_797_000_000.0):
    """A pcapng capture: a section header, one interface, and one Enhanced
    Packet Block per message, a millisecond apart."""
    data = block(order, 0x0A0D0D0A, struct.pack(order + "IHHq", 0x1A2B3C4D, 1, 0, -1))
    data += block(order, 1, struct.pack(order + "HHI", link_type, 0, 4096))
    for number, item in enumerate(messages):
        stamp = int((start + number / 1000) * 1_000_000)
        data += block(order, 6, struct.pack(order + "5I", 0, stamp >> 32, stamp & 0xFFFFFFFF,
                                            len(item), len(item)) + item)
    return data


def pcap(messages, order="<", start=1_797_000_000.0):
    """The same in the classic pcap format that busctl wrote before pcapng."""
    data = struct.pack(order + "IHHiIII", 0xA1B2C3D4, 2, 4, 0, 0, 4096, 231)
    for number, item in enumerate(messages):
        stamp = int((start + number / 1000) * 1_000_000)
        data += struct.pack(order + "4I", stamp // 1_000_000, stamp % 1_000_000, len(item),
                            len(item)) + item
    return data
