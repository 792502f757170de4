"""Decoding D-Bus messages from their wire format, either byte order ('l' or
'B'), as far as reading a capture needs: the header fields and the body's
values, by signature."""

import struct
from dataclasses import dataclass, field

METHOD_CALL, METHOD_RETURN, ERROR, SIGNAL = 1, 2, 3, 4

HEADER_FIELDS = {1: "path", 2: "interface", 3: "member", 4: "error_name", 5: "reply_serial",
                 6: "destination", 7: "sender", 8: "signature"}
FIXED = {"y": "B", "b": "I", "n": "h", "q": "H", "i": "i", "u": "I", "x": "q", "t": "Q",
         "d": "d", "h": "I"}
HEADER_LENGTH = 16


class MessageError(Exception):
    """Bytes that are not a D-Bus message."""


@dataclass
class Message:
    kind: int
    serial: int
    fields: dict = field(default_factory=dict)
    body: tuple | None = None  # None when the body was not captured whole

    def __getattr__(self, name):
        if name in HEADER_FIELDS.values():
            return self.fields.get(name)
        raise AttributeError(name)


class Decoder:
    def __init__(self, data, order, at=0, base=0):
        self.data, self.order, self.at, self.base = data, order, at, base

    def align(self, size):
        self.at += -(self.at - self.base) % size

    def fixed(self, code):
        size = struct.calcsize(FIXED[code])
        self.align(size)
        if self.at + size > len(self.data):
            raise MessageError("the message ends inside a value")
        value, = struct.unpack_from(self.order + FIXED[code], self.data, self.at)
        self.at += size
        return bool(value) if code == "b" else value

    def text(self, length):
        end = self.at + length
        if end >= len(self.data) or self.data[end] != 0:
            raise MessageError("a string without its terminating zero")
        try:
            value = self.data[self.at:end].decode("utf-8")
        except UnicodeDecodeError:
            raise MessageError("a string that is not UTF-8") from None
        self.at = end + 1
        return value

    def value(self, signature, at):
        """The value of the single complete type at signature[at:], and the
        index after that type."""
        code = signature[at:at + 1]
        if code in FIXED:
            return self.fixed(code), at + 1
        if code in ("s", "o"):
            return self.text(self.fixed("u")), at + 1
        if code == "g":
            return self.text(self.fixed("y")), at + 1
        if code == "v":
            inner = self.text(self.fixed("y"))
            value, end = self.value(inner, 0)
            if end != len(inner):
                raise MessageError(f"a variant of more than one type '{inner}'")
            return value, at + 1
        if code == "a":
            length = self.fixed("u")
            element_end = skip(signature, at + 1)
            self.align(alignment(signature[at + 1]))
            end, items = self.at + length, []
            if end > len(self.data):
                raise MessageError("the message ends inside an array")
            while self.at < end:
                item, _ = self.value(signature, at + 1)
                items.append(item)
            if self.at != end:
                raise MessageError("an array's elements overrun its length")
            if signature[at + 1] == "{":
                return dict(items), element_end
            if signature[at + 1] == "y":
                return bytes(items), element_end
            return items, element_end
        if code in ("(", "{"):
            self.align(8)
            closing = ")" if code == "(" else "}"
            items, at = [], at + 1
            while signature[at:at + 1] != closing:
                if at >= len(signature):
                    raise MessageError(f"bad signature '{signature}'")
                item, at = self.value(signature, at)
                items.append(item)
            return tuple(items), at + 1
        raise MessageError(f"bad signature '{signature}'")


def alignment(code):
    if code in FIXED:
        return struct.calcsize(FIXED[code])
    return {"s": 4, "o": 4, "g": 1, "v": 1, "a": 4, "(": 8, "{": 8}.get(code, 1)


def skip(signature, at):
    """The index after the single complete type at signature[at:]."""
    code = signature[at:at + 1]
    if code == "a":
        return skip(signature, at + 1)
    if code in ("(", "{"):
        closing, at = ")" if code == "(" else "}", at + 1
        while signature[at:at + 1] != closing:
            if at >= len(signature):
                raise MessageError(f"bad signature '{signature}'")
            at = skip(signature, at)
        return at + 1
    if not code:
        raise MessageError(f"bad signature '{signature}'")
    return at + 1


def values(data, order, signature, at=0):
    """The values of a body of the given signature, as a tuple."""
    decoder, index, items = Decoder(data, order, at, at), 0, []
    while index < len(signature):
        item, index = decoder.value(signature, index)
        items.append(item)
    if decoder.at != len(data):
        raise MessageError(f"{len(data) - decoder.at} bytes past the body's values")
    return tuple(items)


def decode(data):
    """The message in data. A message cut short (by the capture's snap
    length) keeps its header when that is whole, with no body."""
    if len(data) < HEADER_LENGTH:
        raise MessageError(f"{len(data)} bytes, shorter than a message header")
    order = {ord("l"): "<", ord("B"): ">"}.get(data[0])
    if order is None:
        raise MessageError(f"byte order mark 0x{data[0]:02x}, neither 'l' nor 'B'")
    kind, _, version, body_length, serial, fields_length = struct.unpack_from(
        order + "BBBIII", data, 1)
    if version != 1:
        raise MessageError(f"protocol version {version}")
    fields_end = HEADER_LENGTH + fields_length
    body_start = fields_end + -fields_end % 8
    if fields_end > len(data):
        raise MessageError("the capture holds only part of the message header")
    fields = {}
    for code, value in Decoder(data[:fields_end], order, 12).value("a(yv)", 0)[0]:
        if code in HEADER_FIELDS:
            if not isinstance(value, int if HEADER_FIELDS[code] == "reply_serial" else str):
                raise MessageError(f"header field {HEADER_FIELDS[code]} of the wrong type")
            fields[HEADER_FIELDS[code]] = value
    message = Message(kind, serial, fields)
    if body_start + body_length <= len(data):
        body = data[body_start:body_start + body_length]
        message.body = values(body, order, fields.get("signature", ""))
    return message
