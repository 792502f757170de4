"""Reading the packets of a capture as `busctl capture` writes it: pcapng, one
Enhanced Packet Block per D-Bus message, sections of either byte order (and
the classic pcap format that older busctl versions wrote).

The reader takes a stream, so it reads a pipe from a running capture as well
as a file, block by block.
"""

import struct
from dataclasses import dataclass

LINKTYPE_DBUS = 231

SECTION_HEADER = 0x0A0D0D0A
INTERFACE_DESCRIPTION = 0x00000001
ENHANCED_PACKET = 0x00000006
BYTE_ORDER_MAGIC = 0x1A2B3C4D
OPTION_TIMESTAMP_RESOLUTION = 9

PCAP_MAGIC_MICROSECONDS = 0xA1B2C3D4
PCAP_MAGIC_NANOSECONDS = 0xA1B23C4D


class CaptureError(Exception):
    """The file is not a capture of D-Bus messages, as "FILE: what"."""

    def __init__(self, name, what):
        super().__init__(f"{name}: {what}")


@dataclass
class Packet:
    time: float        # seconds since the epoch
    data: bytes        # as captured, maybe cut at the snap length
    length: int        # of the message on the bus


@dataclass
class Interface:
    link_type: int
    resolution: float  # seconds per timestamp unit


class Cut(Exception):
    """The stream ended inside a block."""


class Damaged(Exception):
    """A block that breaks the format."""


class Reader:
    """Iterates over the D-Bus packets of a capture. A stream that ends inside
    a block ends the iteration, with `cut` saying where."""

    def __init__(self, stream, name):
        self.stream = stream
        self.name = name
        self.cut = None
        self.offset = 0

    def read(self, count):
        data = self.stream.read(count)
        self.offset += len(data)
        if len(data) < count:
            raise Cut()
        return data

    def __iter__(self):
        """The packets; a damaged block before the first packet makes the
        file no capture, after it a cut."""
        head = self.stream.read(4)
        self.offset = len(head)
        if len(head) < 4:
            raise CaptureError(self.name, "not a capture: too short for a pcapng or pcap header"
                               if head else "not a capture: the file is empty")
        packets = 0
        try:
            for packet in self.packets(head):
                packets += 1
                yield packet
        except Cut:
            self.cut = f"cut in the middle: the capture ends inside a block at byte {self.offset}"
        except Damaged as damage:
            if not packets:
                raise CaptureError(self.name, f"not a capture: {damage}") from None
            self.cut = f"damaged in the middle: {damage}; the rest is not read"

    def packets(self, head):
        if struct.unpack("<I", head)[0] == SECTION_HEADER:
            return self.pcapng(head)
        for order in "<>":
            magic = struct.unpack(order + "I", head)[0]
            if magic in (PCAP_MAGIC_MICROSECONDS, PCAP_MAGIC_NANOSECONDS):
                return self.pcap(order, magic == PCAP_MAGIC_NANOSECONDS)
        raise CaptureError(self.name, "not a capture: no pcapng section header (busctl "
                                      "capture writes pcapng)")

    def pcapng(self, head):
        order, interfaces = None, []
        while head:
            start = self.offset - 4
            length_bytes = self.read(4)
            if struct.unpack("<I", head)[0] == SECTION_HEADER:
                magic = self.read(4)
                orders = [o for o in "<>" if struct.unpack(o + "I", magic)[0] == BYTE_ORDER_MAGIC]
                if not orders:
                    raise Damaged(f"bad pcapng byte-order magic at byte {start}")
                order, interfaces, body_start = orders[0], [], 12
            else:
                body_start = 8
            kind, length = struct.unpack(order + "I", head)[0], \
                struct.unpack(order + "I", length_bytes)[0]
            if length < body_start + 4 or length % 4:
                raise Damaged(f"bad pcapng block length {length} at byte {start}")
            body = self.read(length - body_start - 4)
            if self.read(4) != length_bytes:
                raise Damaged(f"pcapng block at byte {start}: its two lengths differ")
            if kind == INTERFACE_DESCRIPTION:
                interfaces.append(self.interface(order, body, start))
            elif kind == ENHANCED_PACKET:
                yield self.enhanced_packet(order, body, interfaces, start)
            head = self.stream.read(4)
            self.offset += len(head)
            if 0 < len(head) < 4:
                raise Cut()

    def interface(self, order, body, start):
        if len(body) < 8:
            raise Damaged(f"pcapng interface block at byte {start} is too short")
        link_type, _, _ = struct.unpack_from(order + "HHI", body)
        if link_type != LINKTYPE_DBUS:
            raise CaptureError(self.name, f"not D-Bus: the capture's link type is {link_type}, "
                                          f"D-Bus is {LINKTYPE_DBUS} (pcapng block at byte "
                                          f"{start})")
        resolution = 1e-6
        at = 8
        while at + 4 <= len(body):
            code, size = struct.unpack_from(order + "HH", body, at)
            if code == 0:
                break
            if code == OPTION_TIMESTAMP_RESOLUTION and size >= 1 and at + 4 < len(body):
                value = body[at + 4]
                resolution = 2.0 ** -(value & 0x7F) if value & 0x80 else 10.0 ** -value
            at += 4 + (size + 3) // 4 * 4
        return Interface(link_type, resolution)

    def enhanced_packet(self, order, body, interfaces, start):
        if len(body) < 20:
            raise Damaged(f"pcapng packet block at byte {start} is too short")
        interface, high, low, captured, length = struct.unpack_from(order + "5I", body)
        if interface >= len(interfaces):
            raise Damaged(f"pcapng packet block at byte {start} names interface {interface}, "
                          "which is not described")
        if 20 + captured > len(body):
            raise Damaged(f"pcapng packet block at byte {start} holds fewer bytes than it says")
        return Packet(((high << 32) | low) * interfaces[interface].resolution,
                      body[20:20 + captured], length)

    def pcap(self, order, nanoseconds):
        _, _, _, _, _, link_type = struct.unpack(order + "HHiIII", self.read(20))
        if link_type & 0xFFFF != LINKTYPE_DBUS:
            raise CaptureError(self.name, f"not D-Bus: the capture's link type is "
                                          f"{link_type & 0xFFFF}, D-Bus is {LINKTYPE_DBUS}")
        while header := self.stream.read(16):
            self.offset += len(header)
            if len(header) < 16:
                raise Cut()
            seconds, fraction, captured, length = struct.unpack(order + "4I", header)
            data = self.read(captured)
            yield Packet(seconds + fraction * (1e-9 if nanoseconds else 1e-6), data, length)
