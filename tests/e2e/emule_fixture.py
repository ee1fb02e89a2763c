"""Builds eMule directories for whole-program runs: preferences.ini, onlinesig.dat and
*.part.met files written the way eMule writes them (little-endian, old-style tag headers,
UTF-8 names behind a BOM, uint64 sizes for large files, gap tag pairs).

Used by the end-to-end test (tests/e2e) and the benchmarks (bench/).
"""

import hashlib
import os
import random
import struct
from dataclasses import dataclass, field
from pathlib import Path

# Tag types (value layouts as eMule and aMule read them).
TAG_HASH = 0x01
TAG_STRING = 0x02
TAG_UINT32 = 0x03
TAG_FLOAT32 = 0x04
TAG_BOOL = 0x05
TAG_BLOB = 0x07
TAG_UINT16 = 0x08
TAG_UINT8 = 0x09
TAG_UINT64 = 0x0B
TAG_STR1 = 0x11  # 0x11..0x20: fixed-length strings without a length prefix

# Tag ids.
FT_FILENAME = 0x01
FT_FILESIZE = 0x02
FT_TRANSFERRED = 0x08
FT_STATUS = 0x14
FT_DLPRIORITY = 0x18
FT_ULPRIORITY = 0x19
FT_PARTFILENAME = 0x12
FT_AICH_HASH = 0x27
FT_AICHHASHSET = 0x35
FT_MEDIA_ARTIST = 0xD0
FT_MEDIA_BITRATE = 0xD4
XTREME_UNKNOWN = 0x92

PARTSIZE = 9_728_000
OLD_MAX_FILE_SIZE = 4_290_048_000
UTF8_BOM = b"\xef\xbb\xbf"


def tag(tag_type, name, value_bytes):
    """One old-style tag: type, uint16 name length, name (an id is a one-byte name), value."""
    name_b = bytes([name]) if isinstance(name, int) else name
    return struct.pack("<BH", tag_type, len(name_b)) + name_b + value_bytes


def string_value(text, bom=True):
    """eMule's optional-BOM string: ASCII as is, anything else as BOM + UTF-8."""
    raw = text.encode("ascii", errors="ignore")
    if raw.decode("ascii") != text:
        raw = (UTF8_BOM if bom else b"") + text.encode("utf-8")
    return struct.pack("<H", len(raw)) + raw


def int_tag(name, value, large):
    if large:
        return tag(TAG_UINT64, name, struct.pack("<Q", value))
    return tag(TAG_UINT32, name, struct.pack("<I", value))


@dataclass
class Download:
    name: str
    size: int
    transferred: int = 0
    gaps: list = field(default_factory=list)  # (start, end-exclusive) pairs
    paused: bool = False
    exotic_tags: bool = False  # add tags of the rarer types a reader must skip
    seed: int = 0

    @property
    def large(self):
        return self.size > OLD_MAX_FILE_SIZE

    @property
    def file_hash(self):
        return hashlib.md5(f"{self.seed}:{self.name}:{self.size}".encode()).digest()

    @property
    def hash_text(self):
        return self.file_hash.hex().upper()


def part_met_bytes(d, part_file_name="001.part"):
    """The bytes of one *.part.met for the download d."""
    rnd = random.Random(d.seed)
    out = bytearray()
    out += bytes([0xE2 if d.large else 0xE0])
    out += struct.pack("<I", 1_700_000_000 + d.seed)
    out += d.file_hash
    part_count = d.size // PARTSIZE + 1 if d.size >= PARTSIZE else 0
    part_count = min(part_count, 64)  # a real hash set can be longer; 64 keeps fixtures small
    out += struct.pack("<H", part_count)
    for _ in range(part_count):
        out += rnd.randbytes(16)

    tags = [tag(TAG_STRING, FT_FILENAME, string_value(d.name)),
            int_tag(FT_FILESIZE, d.size, d.large)]
    if d.transferred:
        tags.append(int_tag(FT_TRANSFERRED, d.transferred, d.large))
    if d.paused:
        tags.append(int_tag(FT_STATUS, 1, False))
    tags.append(int_tag(FT_DLPRIORITY, 5, False))
    tags.append(int_tag(FT_ULPRIORITY, 5, False))
    tags.append(tag(TAG_STRING, FT_PARTFILENAME, string_value(part_file_name)))
    tags.append(int_tag(XTREME_UNKNOWN, 1_700_000_000, False))
    if d.exotic_tags:
        aich = rnd.randbytes(20)
        tags.append(tag(TAG_STRING, FT_AICH_HASH, string_value("A" * 32)))
        tags.append(tag(TAG_BLOB, FT_AICHHASHSET,
                        struct.pack("<I", 22 + 20) + aich + struct.pack("<H", 1) + rnd.randbytes(20)))
        tags.append(tag(TAG_STRING, FT_MEDIA_ARTIST, string_value("Artista Ñandú")))
        tags.append(tag(TAG_UINT32, FT_MEDIA_BITRATE, struct.pack("<I", 192)))
        tags.append(tag(TAG_FLOAT32, b"rating", struct.pack("<f", 4.5)))
        tags.append(tag(TAG_UINT16, 0x60, struct.pack("<H", 7)))
        tags.append(tag(TAG_UINT8, 0x61, b"\x03"))
        tags.append(tag(TAG_HASH, 0x62, rnd.randbytes(16)))
        tags.append(tag(TAG_BOOL, 0x63, b"\x01"))
        tags.append(tag(TAG_STR1 - 1 + len(b"xvid"), b"codec", b"xvid"))
    for index, (start, end) in enumerate(d.gaps):
        tags.append(int_tag(b"\x09" + str(index).encode(), start, d.large))
        tags.append(int_tag(b"\x0a" + str(index).encode(), end, d.large))

    out += struct.pack("<I", len(tags))
    for t in tags:
        out += t
    return bytes(out)


@dataclass
class EmuleDir:
    root: Path
    temp_dir: Path
    nick: str
    downloads: list


def write_emule_dir(root, nick, downloads, connected=True, online_sig=None):
    """An eMule directory: preferences.ini (CRLF, as eMule writes it), onlinesig.dat and
    Temp/NNN.part.met for each download. Returns an EmuleDir."""
    root = Path(root)
    temp = root / "Temp"
    temp.mkdir(parents=True, exist_ok=True)
    prefs = ("[eMule]\r\n"
             "AppVersion=0.50a\r\n"
             f"Nick={nick}\r\n"
             f"TempDir={temp}\r\n"
             f"IncomingDir={root / 'Incoming'}\r\n"
             "Port=4662\r\n")
    # eMule stores the nickname as UTF-8 bytes in an otherwise 8-bit file.
    (root / "preferences.ini").write_bytes(prefs.encode("utf-8"))
    if online_sig is None:
        online_sig = ("1|Servidor Ñandú|10.0.0.1|4661\n12.5|3.1|7" if connected
                      else "0\n0.0|0.0|0")
    (root / "onlinesig.dat").write_bytes(online_sig.encode("latin-1"))
    for number, d in enumerate(downloads, start=1):
        stem = f"{number:03d}.part"
        (temp / f"{stem}.met").write_bytes(part_met_bytes(d, stem))
    return EmuleDir(root, temp, nick, list(downloads))


def standard_downloads():
    """A small set that covers what tends to break a mail: Latin-1 letters (8-bit in the
    mail), a name Latin-1 cannot hold, a name long enough to need soft line breaks, a size
    above 4 GiB, a name with markup characters, an '=' (quoted-printable's escape) and a
    trailing space."""
    return [
        Download("ubuntu-22.04-desktop-amd64.iso", 734 * 1024 * 1024, 367 * 1024 * 1024,
                 gaps=[(367 * 1024 * 1024, 734 * 1024 * 1024)], seed=1),
        Download("Canción de la niña — versión año 2003.mp3", 5_123_456, 1_000_000,
                 gaps=[(1_000_000, 5_123_456)], seed=2),
        Download("テスト動画 episode 01.mkv", 350_000_000, 0, gaps=[(0, 350_000_000)], seed=3),
        Download("A very long download name " + "x" * 140 + " end.avi", 12_345_678,
                 12_345_678, seed=4, exotic_tags=True),
        Download("Big image > 4 GB & <more> \"quoted\" 'single' a=b .iso", 5_000_000_000,
                 2_500_000_000, gaps=[(2_500_000_000, 5_000_000_000)], seed=5),
        Download("trailing space ", 1024, 512, gaps=[(512, 1024)], paused=True, seed=6),
    ]


def many_downloads(count, seed=7):
    """count realistic downloads with mixed sizes (some above 4 GB), gaps and long UTF-8
    names; every 50th carries the rarer tag types."""
    rnd = random.Random(seed)
    words = ["Película", "concierto", "live", "versión", "extendida", "ドキュメンタリー",
             "Álbum", "complete", "season", "naïve", "Straße", "1080p", "x264", "remaster"]
    downloads = []
    for i in range(count):
        name = " ".join(rnd.choice(words) for _ in range(rnd.randint(3, 14)))
        name += f" {i:05d}." + rnd.choice(["avi", "mkv", "mp3", "iso", "zip"])
        kind = rnd.random()
        if kind < 0.05:
            size = rnd.randint(OLD_MAX_FILE_SIZE + 1, 40_000_000_000)
        elif kind < 0.5:
            size = rnd.randint(100_000_000, 1_500_000_000)
        else:
            size = rnd.randint(1_000, 99_000_000)
        gaps, pos = [], 0
        for _ in range(rnd.randint(0, 6)):
            start = rnd.randint(pos, size)
            end = rnd.randint(start, size)
            if end > start:
                gaps.append((start, end))
            pos = end
            if pos >= size:
                break
        missing = sum(e - s for s, e in gaps)
        downloads.append(Download(name, size, size - missing, gaps=gaps, seed=1000 + i,
                                  paused=rnd.random() < 0.1, exotic_tags=(i % 50 == 0)))
    return downloads


def write_config(path, sender, recipient, period, emule_dir):
    """config.ini as Tolvane reads it (section [config])."""
    emule = str(emule_dir)
    if not emule.endswith(os.sep):
        emule += os.sep
    text = ("[config]\n"
            f"expediteur={sender}\n"
            f"destinataire={recipient}\n"
            f"periode={period}\n"
            f"emule={emule}\n")
    Path(path).write_text(text, encoding="utf-8")


def write_report_scene(work):
    """The eMule directory a reader would see mid-way: the standard downloads measured against
    a previous report ten minutes old (so some move and some do not), one download completed
    meanwhile (its file renamed for a clash). Returns (emule dir, XDG_STATE_HOME)."""
    import json
    import time
    work = Path(work)
    downloads = standard_downloads()
    emule = write_emule_dir(work / "emule", "Usuario Ñandú", downloads)
    done = downloads[1]
    (emule.temp_dir / "002.part.met").unlink()
    (work / "emule" / "Incoming").mkdir(exist_ok=True)
    (work / "emule" / "Incoming" / "Canción de la niña — versión año 2003(1).mp3").write_bytes(
        b"x" * done.size)
    previous = {d.hash_text: {"done": str(max(d.transferred - 40_000_000, 0)), "size": str(d.size),
                              "name": d.name, "stalled": 0} for d in downloads}
    state = work / "state"
    (state / "tolvane").mkdir(parents=True, exist_ok=True)
    (state / "tolvane" / "downloads.json").write_text(json.dumps(
        {"version": 1, "time": str(int(time.time()) - 600), "downloads": previous}),
        encoding="utf-8")
    return emule, state
